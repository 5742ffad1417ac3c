#include "platform/SourceFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {
std::atomic<CSourceFile::ReadFunction> g_read{&::read};

// Closes a folder descriptor unless it stands for the working folder.
void CloseDir(int fd) {
  if (fd != AT_FDCWD) ::close(fd);
}
}  // namespace

int OpenPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags);
  if (fd >= 0 || errno != ENAMETOOLONG) return fd;

  // The last name starts after the last "/" that is not at the very end; a
  // trailing "/" stays on it, so that it still has to be a folder.
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t slash = path.rfind('/', end - 1);
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;

  int dir = AT_FDCWD;
  size_t pos = 0;
  if (path[0] == '/') {
    dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
  }
  for (;;) {
    while (pos < nameStart && path[pos] == '/') ++pos;
    if (pos >= nameStart) break;
    // The longest run of whole folder names that one call takes.
    const size_t cut = path.rfind('/', std::min(pos + PATH_MAX - 2, nameStart - 1));
    if (cut == std::string::npos || cut <= pos) {
      CloseDir(dir);
      errno = ENAMETOOLONG;  // a single name longer than any file system allows
      return -1;
    }
    const int next =
        ::openat(dir, path.substr(pos, cut - pos).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    CloseDir(dir);
    if (next < 0) {
      errno = error;
      return -1;
    }
    dir = next;
    pos = cut + 1;
  }
  const int result = ::openat(dir, path.c_str() + nameStart, flags);
  const int error = errno;
  CloseDir(dir);
  errno = error;
  return result;
}

int CFolderHandle::Open(const std::string& path, int flags) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 >= path.size()) return OpenPath(path, flags);
  const char* name = path.c_str() + slash + 1;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return OpenPath(path, flags);
  const std::string_view folder(path.data(), slash);
  const bool held = m_fd >= 0 && folder == m_path;
  if (!held) {
    Forget();
    const int fd = OpenPath(std::string(folder), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return OpenPath(path, flags);
    m_fd = fd;
    m_path.assign(folder);
  }
  const int fd = ::openat(m_fd, name, flags);
  if (fd >= 0 || errno != ENOENT || !held) return fd;
  // The folder held may have been removed and made again since: the path
  // decides, as ever.
  Forget();
  return Open(path, flags);
}

void CFolderHandle::Forget() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_path.clear();
}

void CSourceFile::SetReadFunction(ReadFunction f) { g_read = f != nullptr ? f : &::read; }

bool CSourceFile::Fail(Failure failure, int error) {
  Close();
  m_failure = failure;
  m_error = error;
  return false;
}

bool CSourceFile::Open(const std::string& nativePath, CFolderHandle* folder, bool lock) {
  Close();
  m_failure = Failure::None;
  m_error = 0;
  // O_NONBLOCK: opening a FIFO named like a source file must not wait for a writer.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  const int fd = folder != nullptr ? folder->Open(nativePath, kFlags) : OpenPath(nativePath, kFlags);
  if (fd < 0) return Fail(Failure::Open, errno);
  m_fd = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(Failure::Open, errno);
  if (!S_ISREG(st.st_mode)) return Fail(Failure::NotRegular, 0);
  // A shared lock: readers never keep each other out, while a program that
  // holds the file locked exclusively (it is writing it) does. Only a lock
  // held elsewhere stops the count; file systems without flock support are
  // read all the same.
  if (lock && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    return Fail(Failure::Locked, EWOULDBLOCK);
  }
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
      m_failure = Failure::Read;
      m_error = errno;
      return -1;
    }
    if (r == 0) break;  // the end of the file, which may have shrunk since it was opened
    got += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(got);
}

bool CSourceFile::Rewind() {
  if (::lseek(m_fd, 0, SEEK_SET) == 0) return true;
  m_failure = Failure::Read;
  m_error = errno;
  return false;
}

uint64_t CSourceFile::NextData(uint64_t from) {
  const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
  if (at < 0) return from;
  const off_t data = ::lseek(m_fd, static_cast<off_t>(from), SEEK_DATA);
  // No stored bytes after `from` (ENXIO): a hole to the end. Any other
  // failure (a file system that cannot tell) passes over nothing.
  const uint64_t next = data >= 0 ? static_cast<uint64_t>(data) : errno == ENXIO ? m_size : from;
  ::lseek(m_fd, at, SEEK_SET);
  return std::max(next, from);
}

bool CSourceFile::Seek(uint64_t offset) {
  return ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}
