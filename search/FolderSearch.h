// The target file search.
//
// The walk lists the chosen folder and, if the user agrees when the first
// subfolder comes up, every folder below it, depth first, each folder's
// entries in name order. Every file whose extension belongs to a selected
// language becomes a CItemFile appended to the found-file list, which the
// counting worker then works through.
//
// Folders are opened relative to their parent's open descriptor, never by
// their full path, so neither depth nor path length loses a folder; symbolic
// links are never descended as folders, so there are no cycles. A folder
// that cannot be opened or listed is not silently dropped: it goes into the
// search's error record with its errno value, and the job reports it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ItemFile.h"
#include "engine/LanguageSelection.h"
#include "platform/Folder.h"

// A folder the search could not open or list (whole or in part).
struct CSkippedFolder {
  std::string m_nativePath;  // full native path, without a trailing "/"
  int m_error = 0;           // errno value
};
using CSkippedFolderList = std::vector<CSkippedFolder>;

// What the search could not read. The search thread fills it; its owner
// reads it once WM_FILESEARCH_END has arrived.
struct CSearchErrors {
  // The chosen folder's errno value when it could not be opened or listed at
  // all (nothing below it was searched); 0 when it was.
  int m_folderError = 0;
  // Every other folder that could not be read, in the order they were met.
  CSkippedFolderList m_skippedFolders;
};

// The short text of why a folder could not be read, in Japanese for the
// usual reasons and the C library's text for the rest.
std::u16string FolderErrorText(int error);

// What the walk needs from whoever drives it: a thread that can be stopped,
// a user who answers the subfolder question, a progress display.
class ISearchHost {
 public:
  enum class Signal { None, Stop, Quit };
  virtual ~ISearchHost() = default;
  // Polled before each entry; Stop or Quit ends the walk at once.
  virtual Signal Poll() = 0;
  // Asked once, when the first subfolder comes up; false keeps the walk in
  // the chosen folder.
  virtual bool AskSubfolders() = 0;
  // A folder's entries have all been taken.
  virtual void FolderDone() = 0;
};

class CFolderSearch {
 public:
  // Searches `folder` (a native path, taken as typed; links on its way are
  // followed; a "/" is appended unless it ends in one; an empty one is
  // missing), appending a record to `found` for every file of a language in
  // `languages` and noting in `errors` every folder that could not be read.
  // Returns how the walk ended: None when done, else the signal that ended it.
  static ISearchHost::Signal Search(const std::string& folder, ISearchHost& host,
                                    CItemFileList& found, CSearchErrors& errors,
                                    const CLanguageSelection& languages);

  // One entry of a folder listing.
  using Entry = CFolderEntry;
  // Lists `folder` without "." and "..", sorted by name: ASCII letters compared without regard to case, ties by
  // bytes. Returns 0, or the errno value when it could not be listed; the
  // entries read before a listing failed part-way are kept.
  static int ListFolder(const CFolder& folder, std::vector<Entry>& entries);
};
