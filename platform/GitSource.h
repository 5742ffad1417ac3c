// A folder's tree in one revision of a git repository, as a source of files.
//
// The tree is read straight from the repository's object database (libgit2):
// no checkout, the work tree and the index untouched. The walk lists the
// folder's tree and, if the host agrees when the first subtree comes up,
// every tree below it, depth first, each tree's entries in the order the
// folder walk uses (ASCII letters without regard to case, ties by bytes).
//
// An entry's id is the revision as given, a ":", a "/" and the entry's path
// from the top of the repository's tree ("v2.0:/src/app/main.c"); the root
// is the same for the folder ("v2.0:/src/app", or "v2.0:/" at the top), so
// that the id never reads as a path on disk and two revisions' entries pair
// by their paths below the folder. Every entry's time is the commit's time.
//
// A blob is counted as stored (no line-ending filters). A submodule (a
// commit entry) and a symbolic link are listed and not regular files; an
// object missing from a shallow or partial clone fails to open with ENODATA.
// libgit2 objects are not shared between threads: the source and each opener
// open the repository for themselves. A blob is read whole through libgit2
// and served in pieces; Rewind starts over on the same buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Source.h"

class CGitSource : public ISource {
 public:
  // Opens the repository that holds `folder` (a work tree or a bare
  // repository, found upwards from it), resolves `revision` (anything git's
  // revision syntax takes) to a commit and finds the tree at `folder`'s
  // path in it. Null with a one-line reason in `error` when the folder is in
  // no repository, the revision is unknown or names no commit, or the
  // folder is not a folder in that revision. Looks up no history.
  // `failure`, when given, says which of these it was, for a program that
  // words its own message.
  enum class Failure {
    None,
    Folder,           // the folder cannot be resolved (errno says why)
    NoRepository,     // no repository holds it
    OutsideWorkTree,  // a repository above it does not have it in its work tree
    UnknownRevision,
    NotACommit,       // the revision names a tree or a blob
    UnreadableTree,
    NoSuchFolder,     // the revision's tree has no folder at its path
  };
  static std::unique_ptr<CGitSource> Open(const std::string& revision, const std::string& folder,
                                          std::string& error, Failure* failure = nullptr);

  const std::string& Root() const override { return m_root; }
  ISearchHost::Signal List(ISearchHost& host, const std::function<void(CSourceEntry&)>& take,
                           CSearchErrors& errors) const override;
  std::unique_ptr<ISourceOpener> NewOpener() const override;
  CSourceIdentity Identity() const override;

  // The commit's time, seconds since the epoch: every entry's time.
  int64_t CommitTime() const { return m_commitTime; }

 private:
  CGitSource() = default;

  std::string m_repositoryPath;  // the git folder, as libgit2 found it
  std::string m_treeId;          // the folder's tree, as 40 hex digits
  std::string m_root;            // "REV:/folder" (see above)
  int64_t m_commitTime = 0;
  // What Identity() tells: the folder as typed, the work tree's top (or the
  // git folder of a bare repository), the revision as given, the commit.
  std::string m_folder;
  std::string m_top;
  std::string m_revision;
  std::string m_commitId;
};
