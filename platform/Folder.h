// An open folder: its descriptor, closed exactly once, and what a walk asks
// of it — opening a subfolder relative to it, its identity, its listing.
//
// Walking by descriptors instead of by full paths is what lets a search go
// deeper than the system's path limit.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/Source.h"

struct CFolderEntry {
  std::string name;
  bool isFolder = false;  // a real folder; a link to one is not
  SourceEntryKind kind = SourceEntryKind::Unknown;  // of anything else, as the listing tells
};

// Whether `path` leads to a folder, following links.
bool IsFolder(const std::string& path);

class CFolder {
 public:
  CFolder() = default;
  CFolder(CFolder&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  CFolder& operator=(CFolder&& other) noexcept {
    if (this != &other) {
      Close();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  CFolder(const CFolder&) = delete;
  CFolder& operator=(const CFolder&) = delete;
  ~CFolder() { Close(); }

  // Opens the folder `path` of any length, following links on the way.
  // Not open, with errno set, when that fails.
  static CFolder Open(const std::string& path);
  // Opens the subfolder `name` of this folder, never through a link.
  // `pathOnly` opens it only as a place to open further folders from
  // (O_PATH), which works where listing is not allowed.
  CFolder OpenChild(const std::string& name, bool pathOnly = false) const;

  bool IsOpen() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }
  void Close();

  // The device and inode: whether a name still leads to the same folder.
  bool SameAs(dev_t dev, ino_t ino) const;
  bool Identity(dev_t& dev, ino_t& ino) const;

  // Lists the folder without "." and "..", in the order the system gives.
  // Returns 0, or the errno value when it could not be listed; the entries
  // read before a listing failed part-way are kept.
  int List(std::vector<CFolderEntry>& entries) const;

 private:
  explicit CFolder(int fd) : m_fd(fd) {}
  int m_fd = -1;
};
