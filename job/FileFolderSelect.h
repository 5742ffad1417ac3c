// The search worker: runs the target file search (search/) over a source on a thread of
// its own, posting a WM_FILESEARCH_FOLDER per folder searched and
// WM_FILESEARCH_END, and putting the subfolder question to the
// user through the job's prompt.
#pragma once

#include <memory>
#include <string>

#include "engine/ItemFile.h"
#include "engine/LanguageSelection.h"
#include "job/FoundFeed.h"
#include "job/Prompt.h"
#include "job/MessageQueue.h"
#include "job/Worker.h"
#include "platform/Source.h"
#include "search/FolderSearch.h"

class CFileFolderSelect : public CWorkerBase {
 public:
  // Starts searching `source`, which must outlive the search. The list must
  // be empty and no search may be running. `errors`, when given, is emptied
  // and then filled by the search. `feed`, when given, gets every record as
  // it is found (after each folder) and is closed on every way out, after
  // WM_FILESEARCH_END. Always returns true.
  bool Start(const ISource& source, const CMessagePoster& notify, IPrompt& prompt,
             CItemFileList& foundFiles, CSearchErrors* errors = nullptr, CFoundFeed* feed = nullptr);
  // Sets the languages whose files the searches started from now on take
  // (at first those the registry ticks at start).
  void SetLanguages(CLanguageSelection languages);
  // Sets the patterns that the searches started from now on leave out
  // (none at first).
  void SetExcludePatterns(CExcludePatterns patterns);

 private:
  // The record handed to the search thread, which deletes it on every way out.
  struct SearchParam;
  static void SearchThreadProc(SearchParam* param);

  CLanguageSelection m_languages = CLanguageSelection::AtStart();
  // Shared with the searches running: a new set replaces it, never changes it.
  std::shared_ptr<const CExcludePatterns> m_patterns;
};
