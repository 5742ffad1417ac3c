#include "platform/FdOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool CFdOutBuf::WriteAll(const char* data, size_t n) {
  if (m_error != 0) return false;  // the stream stays failed after its first error
  while (n > 0) {
    const ssize_t w = ::write(m_fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      m_error = errno;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool CFdOutBuf::Drain() {
  const size_t n = static_cast<size_t>(pptr() - pbase());
  setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
  return n == 0 || WriteAll(m_buffer.data(), n);
}

CFdOutBuf::int_type CFdOutBuf::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int CFdOutBuf::sync() { return Drain() ? 0 : -1; }

std::streamsize CFdOutBuf::xsputn(const char* s, std::streamsize n) {
  const auto room = epptr() - pptr();
  if (n <= room) {
    std::memcpy(pptr(), s, static_cast<size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  // Larger than the space left: flush what is buffered and write it directly.
  if (!Drain() || !WriteAll(s, static_cast<size_t>(n))) return 0;
  return n;
}

bool CFdOutBuf::Close() {
  const bool flushed = Drain();
  if (m_fd >= 0) {
    // A file system may report a failed write only at close (NFS, full quota).
    if (::close(m_fd) != 0 && m_error == 0 && errno != EINTR) m_error = errno;
    m_fd = -1;
  }
  return flushed && m_error == 0;
}
