// The target file search.
//
// A worker thread lists the chosen folder and, if the user agrees when the
// first subfolder comes up, every folder below it, depth first, each folder's
// entries in name order. Every file whose extension belongs to a ticked
// language becomes a CItemFile appended to the found-file list, which the
// counting worker then works through. Folders that cannot be listed are
// skipped; symbolic links are never descended as folders, so there are no
// cycles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ItemFile.h"
#include "platform/Messages.h"
#include "platform/Worker.h"

// The record handed to the search thread, which deletes it on every way out.
struct SearchParam {
  CMessagePoster notify;
  IPrompt* prompt = nullptr;
  CItemFileList* foundFiles = nullptr;
  std::vector<std::string> folders;  // native paths, each ending in "/"
  class CFileFolderSelect* owner = nullptr;
};

class CFileFolderSelect : public CWorkerBase {
 public:
  // Starts searching `folder` (a native path, taken as typed; a "/" is
  // appended unless it ends in one). The list must be empty and no search
  // may be running. Always returns true.
  bool Start(const std::string& folder, const CMessagePoster& notify, IPrompt& prompt,
             CItemFileList& foundFiles);

  // The thread body. Deletes `param`.
  static void SearchThreadProc(SearchParam* param);

  // Walks one subfolder `dir` (ending in "/"); returns 0 when done, 1 when it
  // saw the stop event, 2 when it saw the quit event.
  static int WalkFolder(SearchParam& param, const std::string& dir);

  // One entry of a folder listing.
  struct Entry {
    std::string name;
    bool isFolder;
  };
  // Lists `dir` without "." and "..", sorted by name: ASCII letters compared
  // without regard to case, ties by bytes. False when it cannot be listed.
  static bool ListFolder(const std::string& dir, std::vector<Entry>& entries);
};
