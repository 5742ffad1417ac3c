#include "platform/FolderSource.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/SourceFile.h"

namespace {

// How many folders below the chosen one keep their descriptors open at once.
// A deeper walk closes the shallowest and opens it again by name when it
// returns there, so that no depth runs out of descriptors.
constexpr size_t kOpenFolderLimit = 64;

unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}


// The state of one walk.
struct Walk {
  ISearchHost& host;
  const std::function<void(CSourceEntry&)>& take;
  CSearchErrors& errors;
  size_t rootLength;
  CSourceEntry entry;  // reused: its id's buffer is moved out only by a taker that keeps it
};

void Skip(Walk& walk, const std::string& dir, int error) {
  walk.errors.m_skippedFolders.push_back({dir.substr(0, dir.size() - 1), error});
}

// Hands the file `name` of the folder `dir` (ending in "/") to the taker.
void TakeFile(Walk& walk, const std::string& dir, const CFolderEntry& file) {
  CSourceEntry& entry = walk.entry;
  entry.m_id.assign(dir).append(file.name);
  entry.m_rootLength = walk.rootLength;
  entry.m_kind = file.kind;
  walk.take(entry);
}

// One folder on the way from the chosen folder down to the one being listed.
struct Level {
  std::string path;  // ending in "/"
  std::string name;  // its name in its parent; empty for the chosen folder
  CFolder folder;    // not open while closed to save descriptors
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<CFolderEntry> entries;
  size_t next = 0;     // the entry to take next
  bool lost = false;   // could not be opened again: its remaining subfolders are skipped
};

// The levels of a walk, keeping at most kOpenFolderLimit descriptors open.
class CLevels {
 public:
  std::vector<Level>& operator*() { return m_levels; }

  // Adds a folder that is open.
  Level& Push(Level level) {
    CFolder folder = std::move(level.folder);
    m_levels.push_back(std::move(level));
    SetFolder(m_levels.size() - 1, std::move(folder));
    return m_levels.back();
  }
  void Pop() {
    Close(m_levels.back());
    m_levels.pop_back();
  }

  // The deepest level's folder. When it was closed, opens it again by name
  // from its nearest open ancestor, checking that each name still leads to
  // the same folder; nullptr with errno set when that fails.
  const CFolder* Deepest() {
    const size_t last = m_levels.size() - 1;
    if (m_levels[last].folder.IsOpen()) return &m_levels[last].folder;
    size_t from = last;
    while (!m_levels[from].folder.IsOpen()) --from;  // the chosen folder is never closed
    CFolder walked;
    const CFolder* dir = &m_levels[from].folder;
    for (size_t i = from + 1; i <= last; ++i) {
      CFolder next = dir->OpenChild(m_levels[i].name, /*pathOnly=*/true);
      if (!next.IsOpen()) return nullptr;
      if (!next.SameAs(m_levels[i].dev, m_levels[i].ino)) {
        errno = ENOENT;  // moved or replaced since it was listed
        return nullptr;
      }
      walked = std::move(next);
      dir = &walked;
    }
    SetFolder(last, std::move(walked));
    return &m_levels[last].folder;
  }

 private:
  // Gives level `i` its folder; above the limit, closes the shallowest one
  // below the chosen folder, which the walk needs again last.
  void SetFolder(size_t i, CFolder folder) {
    m_levels[i].folder = std::move(folder);
    if (i == 0 || ++m_open <= kOpenFolderLimit) return;
    for (size_t k = 1; k < i; ++k) {
      if (m_levels[k].folder.IsOpen()) {
        Close(m_levels[k]);
        return;
      }
    }
  }
  void Close(Level& level) {
    if (!level.folder.IsOpen()) return;
    level.folder.Close();
    if (&level != &m_levels.front()) --m_open;
  }

  std::vector<Level> m_levels;
  size_t m_open = 0;  // open descriptors below the chosen folder
};

// Walks the chosen folder, open as `chosenFolder` (its path `dir` ends in
// "/"), asking the subfolder question before the first subfolder.
ISearchHost::Signal WalkFolder(Walk& walk, const std::string& dir, CFolder chosenFolder) {
  CLevels levels;
  std::vector<Level>& stack = *levels;
  {
    Level chosen;
    chosen.path = dir;
    chosen.folder = std::move(chosenFolder);
    Level& root = levels.Push(std::move(chosen));
    const int error = CFolderSource::ListFolder(root.folder, root.entries);
    if (error != 0 && root.entries.empty()) {
      walk.errors.m_folderError = error;
      return ISearchHost::Signal::None;
    }
    if (error != 0) Skip(walk, dir, error);  // listed in part: what was read is searched
  }
  enum { NotAsked = -1, No = 0, Yes = 1 } subfolders = NotAsked;

  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.entries.size()) {
      levels.Pop();
      walk.host.FolderDone();
      continue;
    }
    if (const ISearchHost::Signal signal = walk.host.Poll(); signal != ISearchHost::Signal::None) {
      return signal;
    }
    const CFolderEntry& entry = level.entries[level.next++];
    if (!entry.isFolder) {
      TakeFile(walk, level.path, entry);
      continue;
    }
    if (subfolders == NotAsked) {
      subfolders = walk.host.AskSubfolders() ? Yes : No;
    }
    if (subfolders == No || level.lost) continue;
    const std::string path = level.path + entry.name + "/";
    if (!walk.host.EnterFolder(std::string_view(path).substr(0, path.size() - 1), walk.rootLength)) continue;
    const CFolder* parent = levels.Deepest();
    if (parent == nullptr) {
      // The walk cannot get back into this folder: its files are still
      // taken, its remaining subfolders are reported with it.
      level.lost = true;
      Skip(walk, level.path, errno);
      continue;
    }
    Level next;
    next.folder = parent->OpenChild(entry.name);
    if (!next.folder.IsOpen()) {
      Skip(walk, path, errno);
      continue;
    }
    next.path = path;
    next.name = entry.name;
    next.folder.Identity(next.dev, next.ino);
    const int error = CFolderSource::ListFolder(next.folder, next.entries);
    if (error != 0) Skip(walk, path, error);
    if (error != 0 && next.entries.empty()) continue;
    levels.Push(std::move(next));  // `level` may move: not used past here
  }
  return ISearchHost::Signal::None;
}

// The folder source's opener: a file and the folder held for the next one.
class CPathOpener : public ISourceOpener {
 public:
  bool Open(const std::string& id, Lock lock) override {
    return m_file.Open(id, &m_folder, lock == Lock::Shared);
  }
  ISourceReader& Reader() override { return m_file; }
  void Forget() override {
    m_file.Close();
    m_folder.Forget();
  }

 private:
  CFolderHandle m_folder;
  CSourceFile m_file;
};

}  // namespace

bool NameLess(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // ties broken by bytes, so the order never depends on the listing's
}

int CFolderSource::ListFolder(const CFolder& folder, std::vector<CFolderEntry>& entries) {
  const int error = folder.List(entries);
  std::sort(entries.begin(), entries.end(),
            [](const CFolderEntry& a, const CFolderEntry& b) { return NameLess(a.name, b.name); });
  return error;
}

ISearchHost::Signal CFolderSource::List(ISearchHost& host,
                                        const std::function<void(CSourceEntry&)>& take,
                                        CSearchErrors& errors) const {
  // An empty text names no folder (it is not "/"): opening it fails.
  std::string root = m_folder;
  if (!root.empty() && root.back() != '/') root += '/';
  if (const ISearchHost::Signal signal = host.Poll(); signal != ISearchHost::Signal::None) {
    return signal;
  }
  // The chosen folder is opened as typed: links on its way are followed.
  CFolder chosen = CFolder::Open(root);
  if (!chosen.IsOpen()) {
    errors.m_folderError = errno;
    return ISearchHost::Signal::None;
  }
  Walk walk{host, take, errors, root.size(), {}};
  return WalkFolder(walk, root, std::move(chosen));
}

int CFolderSource::Probe() const {
  std::string root = m_folder;
  if (!root.empty() && root.back() != '/') root += '/';
  const CFolder chosen = CFolder::Open(root);
  return chosen.IsOpen() ? 0 : errno;
}

std::unique_ptr<ISourceOpener> CFolderSource::NewOpener() const { return NewPathOpener(); }

std::unique_ptr<ISourceOpener> NewPathOpener() { return std::make_unique<CPathOpener>(); }
