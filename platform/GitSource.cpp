#include "platform/GitSource.h"

#include <git2.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FolderSource.h"

namespace {

// Starts libgit2 once for the process; it stays up until the process ends.
void InitLibgit2() {
  static std::once_flag once;
  std::call_once(once, [] {
    git_libgit2_init();
    // An object read is not hashed again to check its id, as git does not
    // when it reads one: the pack's own checks catch damage, and hashing
    // every blob cost a good part of reading it.
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
  });
}

// Owns one libgit2 object and frees it with its own function.
template <typename T, void (*Free)(T*)>
class CGitPtr {
 public:
  CGitPtr() = default;
  ~CGitPtr() { Reset(); }
  CGitPtr(const CGitPtr&) = delete;
  CGitPtr& operator=(const CGitPtr&) = delete;
  T* get() const { return m_p; }
  // Frees the object held and gives the address to fill in with a new one.
  T** Out() {
    Reset();
    return &m_p;
  }
  void Reset() {
    if (m_p != nullptr) Free(m_p);
    m_p = nullptr;
  }

 private:
  T* m_p = nullptr;
};
using CRepository = CGitPtr<git_repository, git_repository_free>;
using CObject = CGitPtr<git_object, git_object_free>;
using CTree = CGitPtr<git_tree, git_tree_free>;
using CTreeEntry = CGitPtr<git_tree_entry, git_tree_entry_free>;
using CBlob = CGitPtr<git_blob, git_blob_free>;
using COdb = CGitPtr<git_odb, git_odb_free>;

// Blobs this large are not read: the counting refuses them by their size,
// and libgit2 would hold one whole.
constexpr uint64_t kUnreadBytes = uint64_t{1} << 32;

// The path of an existing folder with links resolved, without a trailing "/".
bool RealFolder(const std::string& folder, std::string& real) {
  char buffer[PATH_MAX];
  if (::realpath(folder.c_str(), buffer) == nullptr) return false;
  real = buffer;
  return true;
}

// The prefix of every entry's id: the root and a "/" unless it ends in one.
std::string IdPrefix(const std::string& root) { return root.back() == '/' ? root : root + '/'; }

// One tree entry as the walk keeps it between listing a tree and taking it.
struct TreeItem {
  std::string name;
  git_oid id;
  git_filemode_t mode;
};

// One tree on the way from the folder's tree down to the one being listed.
struct TreeLevel {
  std::string path;  // the id prefix of its entries, ending in "/"
  std::vector<TreeItem> items;
  size_t next = 0;
};

// Reads tree `id`'s entries into `level`, in name order. False when the tree
// cannot be read (an object missing from a partial clone).
bool ListTree(git_repository* repository, const git_oid& id, TreeLevel& level) {
  CTree tree;
  if (git_tree_lookup(tree.Out(), repository, &id) != 0) return false;
  const size_t n = git_tree_entrycount(tree.get());
  level.items.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const git_tree_entry* entry = git_tree_entry_byindex(tree.get(), i);
    level.items.push_back({git_tree_entry_name(entry), *git_tree_entry_id(entry),
                           git_tree_entry_filemode(entry)});
  }
  std::sort(level.items.begin(), level.items.end(),
            [](const TreeItem& a, const TreeItem& b) { return NameLess(a.name, b.name); });
  return true;
}

SourceEntryKind KindOf(git_filemode_t mode) {
  switch (mode) {
    case GIT_FILEMODE_BLOB:
    case GIT_FILEMODE_BLOB_EXECUTABLE: return SourceEntryKind::File;
    case GIT_FILEMODE_LINK: return SourceEntryKind::Link;
    default: return SourceEntryKind::Other;  // a submodule: a commit of another repository
  }
}

// The bytes of one blob, held whole by libgit2 and served in pieces.
class CBlobReader : public ISourceReader {
 public:
  explicit CBlobReader(int64_t time) : m_time(time) {}

  uint64_t Size() const override { return m_size; }
  int64_t ModifiedTime() const override { return m_time; }
  int64_t ReadAll(uint8_t* buffer, size_t n) override {
    if (m_data == nullptr && m_size > 0) {
      m_failure = ReadFailure::Read;
      m_error = EFBIG;
      return -1;
    }
    const size_t count = std::min<uint64_t>(n, m_size - m_at);
    if (count > 0) std::memcpy(buffer, m_data + m_at, count);
    m_at += count;
    return static_cast<int64_t>(count);
  }
  bool Rewind() override {
    m_at = 0;
    return true;
  }
  bool Seek(uint64_t offset) override {
    if (offset > m_size) return false;
    m_at = offset;
    return true;
  }
  void Close() override {
    m_blob.Reset();
    m_data = nullptr;
    m_size = m_at = 0;
  }
  ReadFailure LastFailure() const override { return m_failure; }
  int Error() const override { return m_error; }

  // Takes the blob `id` of `repository` (whose object database is `odb`).
  // False, with the failure set, when its object is not in the repository.
  // A blob of 4 GiB or more is not read: it tells its size and no bytes.
  bool Take(git_repository* repository, git_odb* odb, const git_oid& id) {
    Close();
    m_failure = ReadFailure::None;
    m_error = 0;
    size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    if (odb != nullptr && git_odb_read_header(&size, &type, odb, &id) == 0 && size >= kUnreadBytes) {
      m_size = size;
      return true;
    }
    if (git_blob_lookup(m_blob.Out(), repository, &id) != 0) return Fail(ReadFailure::Open, ENODATA);
    m_data = static_cast<const uint8_t*>(git_blob_rawcontent(m_blob.get()));
    m_size = static_cast<uint64_t>(git_blob_rawsize(m_blob.get()));
    return true;
  }
  bool Fail(ReadFailure failure, int error) {
    Close();
    m_failure = failure;
    m_error = error;
    return false;
  }

 private:
  int64_t m_time;
  CBlob m_blob;
  const uint8_t* m_data = nullptr;
  uint64_t m_size = 0;
  uint64_t m_at = 0;
  ReadFailure m_failure = ReadFailure::None;
  int m_error = 0;
};

// Opens the entries of one tree for one thread, through a repository of its
// own, opened at the first Open and let go by Forget.
class CGitOpener : public ISourceOpener {
 public:
  CGitOpener(std::string repositoryPath, std::string treeId, std::string prefix, int64_t time)
      : m_repositoryPath(std::move(repositoryPath)),
        m_treeId(std::move(treeId)),
        m_prefix(std::move(prefix)),
        m_reader(time) {}

  bool Open(const std::string& id, Lock) override {
    m_reader.Close();
    if (id.compare(0, m_prefix.size(), m_prefix) != 0) return m_reader.Fail(ReadFailure::Open, ENOENT);
    if (m_tree.get() == nullptr && !OpenTree()) return m_reader.Fail(ReadFailure::Open, EIO);
    // The entry is looked up in its folder's tree, held for the next file of
    // the same folder: the files come folder by folder, and a tree libgit2
    // does not cache (a large one) would be read again for each of them.
    const size_t slash = id.rfind('/');
    const std::string_view folder(id.data() + m_prefix.size(),
                                  slash < m_prefix.size() ? 0 : slash + 1 - m_prefix.size());
    const char* name = id.c_str() + m_prefix.size() + folder.size();
    if (m_folder.get() == nullptr || folder != m_folderPath) {
      m_folder.Reset();
      m_folderPath.clear();
      if (folder.empty()) {
        if (git_tree_dup(m_folder.Out(), m_tree.get()) != 0) return m_reader.Fail(ReadFailure::Open, EIO);
      } else {
        CTreeEntry entry;
        const std::string path(folder.substr(0, folder.size() - 1));
        if (git_tree_entry_bypath(entry.Out(), m_tree.get(), path.c_str()) != 0 ||
            git_tree_entry_type(entry.get()) != GIT_OBJECT_TREE) {
          return m_reader.Fail(ReadFailure::Open, ENOENT);
        }
        if (git_tree_lookup(m_folder.Out(), m_repository.get(), git_tree_entry_id(entry.get())) != 0) {
          return m_reader.Fail(ReadFailure::Open, ENODATA);
        }
      }
      m_folderPath = folder;
    }
    const git_tree_entry* entry = git_tree_entry_byname(m_folder.get(), name);
    if (entry == nullptr) return m_reader.Fail(ReadFailure::Open, ENOENT);
    if (KindOf(git_tree_entry_filemode(entry)) != SourceEntryKind::File) {
      return m_reader.Fail(ReadFailure::NotRegular, 0);
    }
    return m_reader.Take(m_repository.get(), m_odb.get(), *git_tree_entry_id(entry));
  }
  ISourceReader& Reader() override { return m_reader; }
  void Forget() override {
    m_reader.Close();
    m_folder.Reset();
    m_folderPath.clear();
    m_tree.Reset();
    m_odb.Reset();
    m_repository.Reset();
  }

 private:
  bool OpenTree() {
    git_oid id;
    if (git_repository_open_ext(m_repository.Out(), m_repositoryPath.c_str(),
                                GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0 ||
        git_oid_fromstr(&id, m_treeId.c_str()) != 0 ||
        git_tree_lookup(m_tree.Out(), m_repository.get(), &id) != 0) {
      m_tree.Reset();
      m_repository.Reset();
      return false;
    }
    if (git_repository_odb(m_odb.Out(), m_repository.get()) != 0) m_odb.Reset();
    return true;
  }

  std::string m_repositoryPath;
  std::string m_treeId;
  std::string m_prefix;
  CRepository m_repository;  // declared before the objects read from it, so freed after them
  COdb m_odb;
  CTree m_tree;
  CTree m_folder;            // the tree of the last entry's folder
  std::string m_folderPath;  // its path below the root, ending in "/"; empty for the root
  CBlobReader m_reader;
};

}  // namespace

std::unique_ptr<CGitSource> CGitSource::Open(const std::string& revision, const std::string& folder,
                                             std::string& error, Failure* failure) {
  const auto failed = [failure](Failure kind) {
    if (failure != nullptr) *failure = kind;
    return nullptr;
  };
  InitLibgit2();
  std::string real;
  if (folder.empty() || !RealFolder(folder, real)) {
    error = folder + ": " + std::strerror(errno);
    return failed(Failure::Folder);
  }
  CRepository repository;
  if (git_repository_open_ext(repository.Out(), real.c_str(), 0, nullptr) != 0) {
    error = folder + ": not in a git repository";
    return failed(Failure::NoRepository);
  }
  // The folder's path within the tree: relative to the work tree; a bare
  // repository has none, and its tree is counted from the top.
  std::string inTree;
  if (const char* workdir = git_repository_workdir(repository.get()); workdir != nullptr) {
    std::string top;
    if (!RealFolder(workdir, top)) top = workdir;
    if (top.size() > 1 && top.back() == '/') top.pop_back();
    if (real != top) {
      if (real.compare(0, top.size() + 1, top + '/') != 0) {
        error = folder + ": not in the work tree of its git repository";
        return failed(Failure::OutsideWorkTree);
      }
      inTree = real.substr(top.size() + 1);
    }
  }
  // A revision names one object (no walk through the history); it is
  // peeled from a tag to its commit.
  CObject object;
  if (revision.empty() || git_revparse_single(object.Out(), repository.get(), revision.c_str()) != 0) {
    error = revision + ": unknown revision";
    return failed(Failure::UnknownRevision);
  }
  CObject commit;
  if (git_object_peel(commit.Out(), object.get(), GIT_OBJECT_COMMIT) != 0) {
    error = revision + ": names a " + git_object_type2string(git_object_type(object.get())) +
            ", not a commit";
    return failed(Failure::NotACommit);
  }
  CTree tree;
  if (git_commit_tree(tree.Out(), reinterpret_cast<git_commit*>(commit.get())) != 0) {
    error = revision + ": its tree cannot be read";
    return failed(Failure::UnreadableTree);
  }
  git_oid treeId = *git_tree_id(tree.get());
  if (!inTree.empty()) {
    CTreeEntry entry;
    if (git_tree_entry_bypath(entry.Out(), tree.get(), inTree.c_str()) != 0 ||
        git_tree_entry_type(entry.get()) != GIT_OBJECT_TREE) {
      error = revision + ":" + inTree + ": no such folder in the revision";
      return failed(Failure::NoSuchFolder);
    }
    treeId = *git_tree_entry_id(entry.get());
  }

  std::unique_ptr<CGitSource> source(new CGitSource());
  source->m_repositoryPath = git_repository_path(repository.get());
  char hex[GIT_OID_HEXSZ + 1];
  git_oid_tostr(hex, sizeof hex, &treeId);
  source->m_treeId = hex;
  source->m_root = revision + ":/" + inTree;
  source->m_commitTime = git_commit_time(reinterpret_cast<git_commit*>(commit.get()));
  git_oid_tostr(hex, sizeof hex, git_object_id(commit.get()));
  source->m_commitId = hex;
  source->m_revision = revision;
  source->m_folder = folder;
  const char* workdir = git_repository_workdir(repository.get());
  source->m_top = workdir != nullptr ? workdir : source->m_repositoryPath;
  return source;
}

ISearchHost::Signal CGitSource::List(ISearchHost& host, const std::function<void(CSourceEntry&)>& take,
                                     CSearchErrors& errors) const {
  if (const ISearchHost::Signal signal = host.Poll(); signal != ISearchHost::Signal::None) {
    return signal;
  }
  InitLibgit2();
  CRepository repository;
  git_oid rootId;
  std::vector<TreeLevel> stack(1);
  stack[0].path = IdPrefix(m_root);
  if (git_repository_open_ext(repository.Out(), m_repositoryPath.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH,
                              nullptr) != 0 ||
      git_oid_fromstr(&rootId, m_treeId.c_str()) != 0 || !ListTree(repository.get(), rootId, stack[0])) {
    errors.m_folderError = EIO;
    return ISearchHost::Signal::None;
  }
  enum { NotAsked = -1, No = 0, Yes = 1 } subfolders = NotAsked;
  CSourceEntry entry;
  entry.m_rootLength = stack[0].path.size();
  entry.m_modifiedTime = m_commitTime;

  while (!stack.empty()) {
    TreeLevel& level = stack.back();
    if (level.next == level.items.size()) {
      stack.pop_back();
      host.FolderDone();
      continue;
    }
    if (const ISearchHost::Signal signal = host.Poll(); signal != ISearchHost::Signal::None) {
      return signal;
    }
    const TreeItem& item = level.items[level.next++];
    if (item.mode != GIT_FILEMODE_TREE) {
      entry.m_id.assign(level.path).append(item.name);
      entry.m_kind = KindOf(item.mode);
      take(entry);
      continue;
    }
    if (subfolders == NotAsked) subfolders = host.AskSubfolders() ? Yes : No;
    if (subfolders == No) continue;
    TreeLevel next;
    next.path = level.path + item.name + "/";
    if (!ListTree(repository.get(), item.id, next)) {
      errors.m_skippedFolders.push_back({next.path.substr(0, next.path.size() - 1), EIO});
      continue;
    }
    stack.push_back(std::move(next));  // `level` may move: not used past here
  }
  return ISearchHost::Signal::None;
}

std::unique_ptr<ISourceOpener> CGitSource::NewOpener() const {
  return std::make_unique<CGitOpener>(m_repositoryPath, m_treeId, IdPrefix(m_root), m_commitTime);
}
