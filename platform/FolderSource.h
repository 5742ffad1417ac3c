// A folder on disk as a source of files.
//
// The walk lists the chosen folder and, if the host agrees when the first
// subfolder comes up, every folder below it, depth first, each folder's
// entries in name order.
//
// Folders are opened relative to their parent's open descriptor, never by
// their full path, so neither depth nor path length loses a folder; symbolic
// links are never descended as folders, so there are no cycles. A folder
// that cannot be opened or listed is not silently dropped: it goes into the
// errors with its errno value, and the job reports it.
//
// An entry's id is its full native path. Each opener holds the folder of its
// last file open (CFolderHandle), so that the next file of the same folder
// opens relative to it: the counting threads open their files that way.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Folder.h"
#include "platform/Source.h"

class CFolderSource : public ISource {
 public:
  // The folder `folder`, a native path taken as typed: links on its way are
  // followed, a "/" is appended unless it ends in one, and an empty one is
  // missing (it is not "/").
  explicit CFolderSource(std::string folder) : m_folder(std::move(folder)) {}

  const std::string& Root() const override { return m_folder; }
  ISearchHost::Signal List(ISearchHost& host, const std::function<void(CSourceEntry&)>& take,
                           CSearchErrors& errors) const override;
  std::unique_ptr<ISourceOpener> NewOpener() const override;
  int Probe() const override;
  CSourceIdentity Identity() const override;

  // Lists `folder` without "." and "..", sorted by name: ASCII letters
  // compared without regard to case, ties by bytes. Returns 0, or the errno
  // value when it could not be listed; the entries read before a listing
  // failed part-way are kept.
  static int ListFolder(const CFolder& folder, std::vector<CFolderEntry>& entries);

 private:
  std::string m_folder;
};

// The order of names within a folder: ASCII letters compared without regard
// to case, ties by bytes. Every source lists a folder's entries in it.
bool NameLess(std::string_view a, std::string_view b);

// Opens native paths, each relative to the folder of the one before when
// they share it; what a CFolderSource's NewOpener gives. Paths need not lie
// below any root: on its own it opens any file by its path.
std::unique_ptr<ISourceOpener> NewPathOpener();
