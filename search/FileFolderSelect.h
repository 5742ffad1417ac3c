// The target file search.
//
// A worker thread lists the chosen folder and, if the user agrees when the
// first subfolder comes up, every folder below it, depth first, each folder's
// entries in name order. Every file whose extension belongs to a ticked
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
#include "platform/Messages.h"
#include "platform/Worker.h"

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

// The record handed to the search thread, which deletes it on every way out.
struct SearchParam {
  CMessagePoster notify;
  IPrompt* prompt = nullptr;
  CItemFileList* foundFiles = nullptr;
  std::vector<std::string> folders;  // native paths, each ending in "/" unless empty
  class CFileFolderSelect* owner = nullptr;
  CSearchErrors* errors = nullptr;  // filled when set
};

class CFileFolderSelect : public CWorkerBase {
 public:
  // Starts searching `folder` (a native path, taken as typed; a "/" is
  // appended unless it ends in one; an empty one is missing). The list must be empty and no search
  // may be running. `errors`, when given, is emptied and then filled by the
  // search. Always returns true.
  bool Start(const std::string& folder, const CMessagePoster& notify, IPrompt& prompt,
             CItemFileList& foundFiles, CSearchErrors* errors = nullptr);

  // The thread body. Deletes `param`.
  static void SearchThreadProc(SearchParam* param);

  // Walks the chosen folder, open on `fd` (which it closes; its path `dir`
  // ends in "/"), asking the subfolder question before the first subfolder.
  // Returns 0 when done, 1 when it saw the stop event, 2 when it saw the
  // quit event.
  static int WalkFolder(SearchParam& param, const std::string& dir, int fd);

  // One entry of a folder listing.
  struct Entry {
    std::string name;
    bool isFolder;
  };
  // Lists the folder open on `fd` (which stays open) without "." and "..",
  // sorted by name: ASCII letters compared without regard to case, ties by
  // bytes. Returns 0, or the errno value when it could not be listed; the
  // entries read before a listing failed part-way are kept.
  static int ListFolder(int fd, std::vector<Entry>& entries);
};
