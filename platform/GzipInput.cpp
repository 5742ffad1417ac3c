#include "platform/GzipInput.h"

#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kInBytes = size_t{128} << 10;
constexpr size_t kOutBytes = size_t{128} << 10;

// A gzip member starts with its two magic bytes, the deflate method and
// flags whose reserved bits are clear (a decompressor must refuse others).
bool IsMember(const uint8_t* p, size_t n) {
  return n >= 4 && p[0] == 0x1f && p[1] == 0x8b && p[2] == 8 && (p[3] & 0xE0) == 0;
}

}  // namespace

bool CGzipInput::Starts(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  uint8_t head[4] = {};
  ssize_t n = 0;
  do {
    n = pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof head) && IsMember(head, sizeof head);
}

CGzipInput::CGzipInput(int fd) : m_fd(fd), m_state(std::make_unique<inflate_state>()), m_in(kInBytes), m_out(kOutBytes) {
  isal_inflate_init(m_state.get());
  m_state->crc_flag = ISAL_GZIP;
  m_state->next_in = m_in.data();
  m_state->avail_in = 0;
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

CGzipInput::~CGzipInput() {
  if (m_fd >= 0) close(m_fd);
}

ssize_t CGzipInput::Fail(int error, std::string message) {
  m_error = error;
  m_message = std::move(message);
  return -1;
}

bool CGzipInput::Fill() {
  const size_t kept = m_state->avail_in;
  if (kept > 0 && m_state->next_in != m_in.data()) std::memmove(m_in.data(), m_state->next_in, kept);
  m_state->next_in = m_in.data();
  ssize_t n = 0;
  do {
    n = pread(m_fd, m_in.data() + kept, m_in.size() - kept, static_cast<off_t>(m_offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    Fail(errno, std::string("gzip input: ") + std::strerror(errno));
    return false;
  }
  if (n == 0) m_fileEnd = true;
  m_offset += static_cast<uint64_t>(n);
  m_state->avail_in = static_cast<uint32_t>(kept + static_cast<size_t>(n));
  return true;
}

ssize_t CGzipInput::Read(const void** bytes) {
  if (m_error != 0) return -1;
  if (m_end) return 0;
  for (;;) {
    if (m_state->block_state == ISAL_BLOCK_FINISH) {
      // A member ended, its trailer checked. Another follows only where the
      // next bytes start one; anything else after it is not gzip data, and
      // gunzip passes it over too.
      while (m_state->avail_in < 4 && !m_fileEnd) {
        if (!Fill()) return -1;
      }
      if (!IsMember(m_state->next_in, m_state->avail_in)) {
        m_end = true;
        return 0;
      }
      uint8_t* const next = m_state->next_in;
      const uint32_t avail = m_state->avail_in;
      isal_inflate_reset(m_state.get());
      m_state->crc_flag = ISAL_GZIP;
      m_state->next_in = next;
      m_state->avail_in = avail;
    }
    if (m_state->avail_in == 0 && !m_fileEnd && !Fill()) return -1;
    const uint32_t given = m_state->avail_in;
    m_state->next_out = m_out.data();
    m_state->avail_out = static_cast<uint32_t>(m_out.size());
    const int r = isal_inflate(m_state.get());
    if (r == ISAL_INCORRECT_CHECKSUM) return Fail(EIO, "gzip data: CRC-32 or length does not match");
    if (r != ISAL_DECOMP_OK) return Fail(EIO, "gzip data: damaged (" + std::to_string(r) + ")");
    const size_t produced = m_out.size() - m_state->avail_out;
    if (produced > 0) {
      *bytes = m_out.data();
      return static_cast<ssize_t>(produced);
    }
    if (m_state->block_state == ISAL_BLOCK_FINISH || m_state->avail_in < given) continue;
    // Nothing came out and nothing was taken: the inflater wants more input
    // than it was given, and there is none.
    if (m_fileEnd || m_state->avail_in >= m_in.size()) return Fail(EIO, "gzip data: truncated");
    if (!Fill()) return -1;
  }
}
