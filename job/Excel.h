// The report worker: asks where to save, builds the result workbook of the
// counted found-file list, saves it, and offers to open it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "diff/DiffCounter.h"
#include "engine/ItemFile.h"
#include "job/MessageQueue.h"
#include "job/Prompt.h"
#include "job/Worker.h"
#include "report/RunRecord.h"

class CExcel;

// The record handed to the report thread, which deletes it at every end.
struct ReportJob {
  const CItemFileList* files = nullptr;
  const CDiffFileList* diffs = nullptr;  // a comparison's entries; null for a plain count
  CMessagePoster notify;
  IPrompt* prompt = nullptr;
  CExcel* owner = nullptr;
  // Makes the record of the run, on the report thread (reading an archive's
  // digest may take a while); none: no record is written.
  std::function<CRunRecord()> record;
  const CExcludedList* excluded = nullptr;  // what the job left out; null for nothing
  // The sheet "集計" of a count: its folders this deep below the root.
  unsigned summaryDepth = 1;
  std::string summaryRoot;
  // A comparison's details: the sheet "差分明細" follows the others; null for none.
  const CDetailsSpool* details = nullptr;
  bool changedOnly = false;  // the diff sheet hides its unchanged files
};

class CExcel : public CWorkerBase {
 public:
  // Starts the report over `files` (at least one record), or with `diffs`
  // the comparison workbook of those entries and NEW's list `files`. The
  // sheet "除外ファイル" of `excluded` follows when it lists anything; with
  // `record`, each sheet names its sources and the record of the run comes
  // last. Always returns true.
  bool Start(const CItemFileList& files, const CMessagePoster& notify, IPrompt& prompt,
             const CDiffFileList* diffs = nullptr, const CExcludedList* excluded = nullptr,
             std::function<CRunRecord()> record = {});
  // The thread body. Deletes `job`. Looks at the stop event only before its
  // questions: a stopped report asks nothing and saves nothing (it ends with
  // WM_EXCEL_END); once a path is chosen it runs to one of its ends, and
  // only CancelSave() gives up the save. The quit event is never looked at.
  static void ReportThreadProc(ReportJob* job);

  // Why the last report failed, for a caller that can show it; read after
  // WM_EXCEL_FAILED has arrived.
  std::string FailureReason() const;
  // The path the last report was saved to; empty when none was.
  std::string SavedPath() const;

  // Gives every later report a smaller sheet (tests); 0, 0 restores the
  // .xlsx limits.
  static void SetSheetSizeForTesting(int32_t rows, int32_t columns);

  // Stops the report's save, from any thread or from a signal handler (it
  // only sets a flag): the old file stays as it was, no temporary file is
  // left, and the report ends with WM_EXCEL_FAILED. Holds until the next
  // Start().
  void CancelSave() { m_cancelSave.store(true, std::memory_order_relaxed); }
  // Keeps the workbook writer's own messages off standard error (the
  // command-line program's --quiet). Set before Start().
  void SetQuiet(bool quiet) { m_quiet = quiet; }
  // The sheet "集計" of a later count totals its files by folder `depth`
  // folders below `root` (the source's root, as the records' paths begin).
  // Set before Start().
  void SetSummary(unsigned depth, std::string root) {
    m_summaryDepth = depth;
    m_summaryRoot = std::move(root);
  }
  // A later comparison's workbook has the sheet "差分明細" of the details in
  // `spool` (null: none), after the other tables and before "集計". Set
  // before Start(); the spool must outlive the report.
  void SetDetails(const CDetailsSpool* spool) { m_details = spool; }
  // Whether a later comparison's diff sheet hides its unchanged files (its
  // totals still count them). Set before Start().
  void SetChangedOnly(bool changedOnly) { m_changedOnly = changedOnly; }
  // A flag of the owner's (set by a signal handler, say) that cancels every
  // later save as CancelSave does, without a call the handler would have to make.
  void SetCancelFlag(const std::atomic<bool>* flag) { m_externalCancel = flag; }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free, "CancelSave() must be safe in a signal handler");
  mutable std::mutex m_mutex;
  std::string m_failureReason;
  std::string m_savedPath;
  std::atomic<bool> m_cancelSave{false};
  std::atomic<bool> m_quiet{false};
  const std::atomic<bool>* m_externalCancel = nullptr;
  unsigned m_summaryDepth = 1;
  std::string m_summaryRoot;
  const CDetailsSpool* m_details = nullptr;
  bool m_changedOnly = false;
};
