/*
 * Carries out the replacement in steps that share the resolved target, its folder, the mode and
 * the temporary name. SetTarget must come first, since CreateTemporary uses its folder and mode;
 * the caller then fills the file before Sync and Commit. A non-empty m_temporary means a file
 * still has to be removed, which lets Discard run at any point.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace {

// The process's file-creation mask, read without changing it: umask(2) can
// only read it by setting it, which other threads would see meanwhile.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "Umask:") {
      std::string value;
      status >> value;
      return static_cast<mode_t>(std::stoul(value, nullptr, 8));
    }
  }
  // Reached when /proc cannot be read or has no such line; new files then get 0644.
  return 022;
}

// Follows a chain of symbolic links to the path it ends at. Returns 0 or an
// error number.
int FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    // readlink cuts a long target silently, so a completely filled buffer counts as too long.
    if (static_cast<size_t>(n) >= target.size()) return ENAMETOOLONG;
    target.resize(static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (!target.empty() && target[0] != '/' && slash != std::string::npos) {
      // Link "/a/b/link" to "../c" becomes "/a/b/../c"; a bare "link" has no folder to put in
      // front.
      target.insert(0, path, 0, slash + 1);
    }
    path = std::move(target);
  }
  return ELOOP;
}

}  // namespace

bool CAtomicFile::Fail(int error) {
  m_error = error;
  return false;
}

bool CAtomicFile::SetTarget(const std::string& path) {
  Discard();
  m_error = 0;
  m_target = path;
  if (const int err = FollowLinks(m_target)) return Fail(err);
  const size_t slash = m_target.rfind('/');
  // "x" gives ".", "/x" gives "/" and "/a/x" gives "/a".
  m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_target.substr(0, slash);
  struct stat st {};
  const bool exists = stat(m_target.c_str(), &st) == 0;
  const bool noName = slash == std::string::npos ? m_target.empty() : slash + 1 == m_target.size();
  if (noName || (exists && S_ISDIR(st.st_mode))) return Fail(EISDIR);
  m_mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  return true;
}

bool CAtomicFile::CreateTemporary() {
  Discard();
  // The same folder normally means the same file system, which rename cannot cross.
  std::string temp = m_folder + "/.vlmXXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  m_temporary = std::move(temp);
  // mkostemp gives 0600; the file that replaces another keeps its rights.
  fchmod(fd, m_mode);
  close(fd);
  return true;
}

bool CAtomicFile::Sync() {
  const int fd = open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    // Saved first, because close may change errno.
    const int err = errno;
    if (fd >= 0) close(fd);
    return Fail(err);
  }
  close(fd);
  return true;
}

bool CAtomicFile::Commit() {
  if (rename(m_temporary.c_str(), m_target.c_str()) != 0) return Fail(errno);
  // The name is gone after the rename, so Discard must find nothing to unlink.
  m_temporary.clear();
  return true;
}

void CAtomicFile::Discard() {
  if (m_temporary.empty()) return;
  unlink(m_temporary.c_str());
  m_temporary.clear();
}

bool CAtomicFile::FileSystemFull() const {
  struct statvfs fs {};
  return statvfs(m_folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
}
