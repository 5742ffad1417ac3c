#include "platform/SourceFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {
std::atomic<CSourceFile::ReadFunction> g_read{&::read};
}

void CSourceFile::SetReadFunction(ReadFunction f) { g_read = f != nullptr ? f : &::read; }

bool CSourceFile::Open(const std::string& nativePath) {
  Close();
  // O_NONBLOCK: opening a FIFO named like a source file must not wait for a writer.
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Only a lock held elsewhere stops the count; file systems without flock
  // support are read all the same.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_size = static_cast<uint64_t>(st.st_size);
  m_mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
  return true;
}

void CSourceFile::Close() {
  if (m_fd >= 0) {
    ::close(m_fd);  // also releases the lock
    m_fd = -1;
  }
}

int64_t CSourceFile::ReadAll(uint8_t* buffer, size_t n) {
  const ReadFunction readFn = g_read.load();
  size_t got = 0;
  while (got < n) {
    const ssize_t r = readFn(m_fd, buffer + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;  // the file shrank since it was opened
    got += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(got);
}
