/*
 * Wraps directory descriptors so that a walk can open, identify and list folders without
 * rebuilding full paths. A folder opened by path can open children relative to its descriptor, and
 * each child can do the same one level down. Failures surface through errno or a returned errno
 * value, so cleanup must not disturb errno before the caller reads it.
 */
#include "platform/Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/SourceFile.h"

namespace {
// Subfolders are opened relative to their parent and never through a link.
constexpr int kSubfolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}  // namespace

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

CFolder CFolder::Open(const std::string& path) {
  return CFolder(OpenPath(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

CFolder CFolder::OpenChild(const std::string& name, bool pathOnly) const {
  return CFolder(::openat(m_fd, name.c_str(), kSubfolderFlags | (pathOnly ? O_PATH : 0)));
}

void CFolder::Close() {
  if (m_fd >= 0) {
    const int saved = errno;  // closing never hides why something else failed
    ::close(m_fd);
    errno = saved;
    m_fd = -1;
  }
}

bool CFolder::Identity(dev_t& dev, ino_t& ino) const {
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) return false;
  dev = st.st_dev;
  ino = st.st_ino;
  return true;
}

// A failed fstat, as on a closed folder, counts as a mismatch.
bool CFolder::SameAs(dev_t dev, ino_t ino) const {
  dev_t d = 0;
  ino_t i = 0;
  return Identity(d, i) && d == dev && i == ino;
}

int CFolder::List(std::vector<CFolderEntry>& entries) const {
  entries.clear();
  // The listing reads through a descriptor of its own, which closedir
  // closes; this one stays open for opening the subfolders.
  const int own = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return errno;
  DIR* d = ::fdopendir(own);
  // A folder opened with pathOnly ends here: its descriptor can be duplicated but not read.
  if (d == nullptr) {
    const int error = errno;
    ::close(own);
    return error;
  }
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only a cleared errno tells them apart.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      error = errno;  // 0 at the end of the listing
      break;
    }
    const char* name = e->d_name;
    // Skips exactly "." and ".."; names such as ".git" or "..a" are kept.
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    bool isFolder = e->d_type == DT_DIR;
    SourceEntryKind kind = e->d_type == DT_REG   ? SourceEntryKind::File
                           : e->d_type == DT_LNK ? SourceEntryKind::Link
                                                 : SourceEntryKind::Other;
    // Some file systems leave the type out, so it is looked up without following links. If that
    // fails too, the entry stays listed as a non-folder of Unknown kind.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      const bool known = ::fstatat(own, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      isFolder = known && S_ISDIR(st.st_mode);
      kind = !known              ? SourceEntryKind::Unknown
             : S_ISREG(st.st_mode) ? SourceEntryKind::File
             : S_ISLNK(st.st_mode) ? SourceEntryKind::Link
                                   : SourceEntryKind::Other;
    }
    entries.push_back({name, isFolder, kind});
  }
  ::closedir(d);
  return error;
}
