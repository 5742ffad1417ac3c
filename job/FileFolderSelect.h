// The search worker: runs the target file search (search/) on a thread of
// its own, posting WM_FILESEARCH_START, a WM_FILESEARCH_FOLDER per folder
// searched and WM_FILESEARCH_END, and putting the subfolder question to the
// user through the job's prompt.
#pragma once

#include <string>

#include "engine/ItemFile.h"
#include "engine/LanguageSelection.h"
#include "job/FoundFeed.h"
#include "job/Prompt.h"
#include "job/MessageQueue.h"
#include "job/Worker.h"
#include "search/FolderSearch.h"

class CFileFolderSelect : public CWorkerBase {
 public:
  // Starts searching `folder` (a native path, taken as typed). The list must
  // be empty and no search may be running. `errors`, when given, is emptied
  // and then filled by the search. `feed`, when given, gets every record as
  // it is found (after each folder) and is closed on every way out, after
  // WM_FILESEARCH_END. Always returns true.
  bool Start(const std::string& folder, const CMessagePoster& notify, IPrompt& prompt,
             CItemFileList& foundFiles, CSearchErrors* errors = nullptr, CFoundFeed* feed = nullptr);
  // Sets the languages whose files the searches started from now on take
  // (at first those the registry ticks at start).
  void SetLanguages(CLanguageSelection languages);

 private:
  // The record handed to the search thread, which deletes it on every way out.
  struct SearchParam;
  static void SearchThreadProc(SearchParam* param);

  CLanguageSelection m_languages = CLanguageSelection::AtStart();
};
