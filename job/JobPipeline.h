// The chain of one job, free of any toolkit: search, then counting, then the
// report, each on a worker thread of its own. A plain count's counting starts
// with the search and takes the files as they are found (CFoundFeed); it
// tells nothing before the search has ended, so the messages come as if one
// stage followed the other.
//
// A job's files come from sources (platform/Source.h): what the user typed
// becomes a CFolderSource in the dialog or velmora-cli.
//
// A comparison job (a second, older folder given) searches NEW, then OLD with
// the same answer to the subfolder question (asked at most once), pairs the
// two lists, counts and compares every entry, and writes the comparison
// workbook. A stop during its searches ends it without a report: half a tree
// compared against a whole one would report files as deleted that are not.
//
// Workers post numbered messages; the owner's thread hands each one to
// HandleMessage, which starts the next stage when a worker's final message
// arrives. The desktop dialog and the command-line program both drive this
// class; they differ only in how they show the status line and the prompts.
//
// Stale messages are dropped: every message carries the number of the job
// that posted it, and a stage only takes the messages of its own worker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "diff/DiffCounter.h"
#include "engine/LanguageSelection.h"
#include "job/DiffCountWorker.h"
#include "job/Excel.h"
#include "job/FileFolderSelect.h"
#include "job/MessageQueue.h"
#include "job/Prompt.h"
#include "job/StepCountWorker.h"
#include "job/Worker.h"
#include "platform/Source.h"
#include "report/RunRecord.h"

// What the owner shows of a job.
class IJobView {
 public:
  virtual ~IJobView() = default;
  virtual void SetStatusText(const std::u16string& text) = 0;
  // False when a counting status text would not be shown now (no terminal, a
  // redraw too soon): the pipeline then does not make it. Two texts a file
  // cost a run of small files more than their counting.
  virtual bool WantsProgressText() const { return true; }
  // The "nothing found" box; returns when the user has closed it.
  virtual void ShowNotFound() = 0;
  // The folders below the chosen one that the search could not read: once
  // per job that ends with a report or with nothing found, only when there
  // are any; after ShowNotFound, before OnReportEnded.
  virtual void ShowSkippedFolders(const CSkippedFolderList& folders) { (void)folders; }
  // The report stage has ended (saved, cancelled or failed); the found-file
  // list is still whole and is emptied right after.
  virtual void OnReportEnded(const CItemFileList& files, bool failed) {
    (void)files;
    (void)failed;
  }
  // The same for a comparison job, with its entries and NEW's found-file
  // list; by default, OnReportEnded of NEW's list.
  virtual void OnDiffReportEnded(const CDiffFileList& entries, const CItemFileList& newFiles,
                                 bool failed) {
    (void)entries;
    OnReportEnded(newFiles, failed);
  }
};

// Answers the subfolder question once for both searches of a comparison:
// the first time it comes up the user is asked, after that the answer is
// repeated; and keeps the answer, so that an empty result can say whether
// subfolders were searched. Other questions go through.
class CSubfolderAnswer : public IPrompt {
 public:
  explicit CSubfolderAnswer(IPrompt& inner) : m_inner(inner) {}
  // Forgets the answer; only while no search runs.
  void Reset() { m_answer = -1; }
  // The question came up and the answer was no: only the chosen folder's
  // top level was searched.
  bool Declined() const { return m_answer == 0; }
  // The answer: -1 when the question did not come up (no subfolder was
  // met), else 0 (no) or 1 (yes). Read only while no search runs.
  int Answer() const { return m_answer; }
  bool AskYesNo(Question question, const std::u16string& text, const std::u16string& caption,
                Icon icon) override;
  std::optional<std::string> AskSaveFile(const std::u16string& filter,
                                         const std::u16string& defaultExt) override {
    return m_inner.AskSaveFile(filter, defaultExt);
  }

 private:
  IPrompt& m_inner;
  int m_answer = -1;  // -1 not asked yet, else 0 or 1; the search threads run one after the other
};

class CJobPipeline {
 public:
  enum class Stage { Idle, Searching, Counting, Reporting };
  using Waiter = CWorkerBase::Waiter;

  CJobPipeline(IJobView& view, IMessageSink& sink, IPrompt& prompt);
  CJobPipeline(const CJobPipeline&) = delete;
  CJobPipeline& operator=(const CJobPipeline&) = delete;
  // Ends any running worker with its quit event.
  ~CJobPipeline();

  // How many threads count (and compare): by default one per processor
  // online. Takes effect at the next start.
  void SetThreads(unsigned threads);
  // Which languages' files the searches take (at first those the registry
  // ticks at start). Takes effect at the next start; a comparison searches
  // both folders for the same languages.
  void SetLanguages(CLanguageSelection languages);
  // What the searches leave out and whether generated code is counted
  // (nothing left out at first). Takes effect at the next start; a
  // comparison leaves out the same on both sides.
  void SetExclusions(CExclusions exclusions);
  // Whether a comparison pairs files moved between its sides, and from what
  // share of lines in common (on, 50 % at first). Takes effect at the next start.
  void SetMoves(const CMoveOptions& moves);
  // Whether a comparison keeps which lines each modified file's steps were
  // counted on (Details.h), for the outputs and the workbook's "差分明細"
  // (off at first). Takes effect at the next start.
  void SetDetails(bool details) { m_details = details; }
  bool Details() const { return m_details; }
  // The details of the last comparison, kept until the next start; null
  // without details.
  const CDetailsSpool* DetailsSpool() const { return m_detailsSpool.get(); }
  // How many folders below the source's root the summary totals a count's
  // files by (1 at first). Takes effect at the next start.
  void SetSummaryDepth(unsigned depth) { m_summaryDepth = depth; }
  // Whether a comparison's report hides (the workbook) or leaves out (the
  // command line's outputs) its unchanged files, their numbers still in
  // every total (off at first). Takes effect at the next start.
  void SetChangedOnly(bool changedOnly) { m_changedOnly = changedOnly; }
  bool ChangedOnly() const { return m_changedOnly; }
  unsigned SummaryDepth() const { return m_summaryDepth; }
  // The root of the source counted last (NEW's for a comparison), as its
  // records' paths begin; empty before any start.
  std::string SourceRoot() const;

  // True while any worker's m_pThread is set: the dialog's idea of a running job.
  bool IsRunning() const;
  // A job has started and not yet ended: a worker runs, or a worker's end
  // message is still on its way. The action button stops a job while this
  // holds; a worker that has just ended must not turn a press of 中止 into
  // the start of a new job.
  bool IsActive() const { return IsRunning() || m_stage != Stage::Idle; }
  // Which stage's messages are awaited; Idle once the job has ended.
  Stage GetStage() const { return m_stage; }

  // The action button while no job runs: empties the list and starts the
  // search of `source` (the folder as typed: a CFolderSource), for a plain
  // count. The pipeline keeps the source until the next start.
  void StartJob(std::unique_ptr<ISource> source);
  // The same for a comparison job: NEW is `newSource`, OLD `oldSource`. One
  // that is null or names nothing (an empty Root) ends the job at once as
  // for a missing folder (that side's m_folderError is ENOENT, nothing
  // found, no report); it never becomes a plain count.
  void StartDiffJob(std::unique_ptr<ISource> newSource, std::unique_ptr<ISource> oldSource);
  // True while the job started is a comparison.
  bool IsDiffJob() const { return m_diffJob; }
  // The last job's searches kept to the chosen folders' top level, as the
  // user answered; read once the searches have ended.
  bool SubfoldersDeclined() const { return m_subfolderAnswer.Declined(); }
  // The action button while a job runs: stops every worker, whatever the
  // stage, and ends the job with "中止しました" on the status line. No stopped
  // job asks where to save: the report gives up before its save question,
  // and a save under way is cancelled. Only a workbook already saved when
  // the stop came ends the job as saved.
  void StopJob(const Waiter& wait = {});
  // StopJob was called during the job started last. Read on the owner's
  // thread: a prompt served there checks it before showing the save dialog,
  // so a stop that arrives while the question is on its way still wins.
  bool StopRequested() const { return m_stopped; }
  // Closing: ends every worker silently.
  void CloseJob(const Waiter& wait = {});
  // Signals each running worker (search, counting, report) and waits for it.
  void StopAll(CWorkerBase::Signal kind, const Waiter& wait = {});

  // Dispatches one worker message on the owner's thread.
  void HandleMessage(const WorkerMessage& message);

  void OnSearchEnd();
  void OnCountProgress(uintptr_t percent, const CItemFile* record);
  void OnCountEnd();
  void OnExcelEnd();
  void OnExcelFailed();

  const CItemFileList& Files() const { return m_files; }
  // What the last search could not read; kept until the next start. For a
  // comparison, SearchErrors is NEW's and OldSearchErrors OLD's.
  const CSearchErrors& SearchErrors() const { return m_searchErrors; }
  const CSearchErrors& OldSearchErrors() const { return m_oldSearchErrors; }
  // What the job left out on purpose, in found order (for a comparison,
  // NEW's, then OLD's that NEW does not have by relative path, then the
  // entries left out as generated code), once counting has ended or nothing
  // was found; kept until the next start.
  const CExcludedList& Excluded() const { return m_excluded; }
  // The record of the job started last, once its counting has ended: the
  // version, its start and the end of its counting, its sources' identities
  // (an archive's digest is read on the first call) and the settings that
  // change a number. An option that changes a number adds its setting here.
  CRunRecord RunRecord() const;
  void ClearFileList();

  // Status-line texts.
  static std::u16string CountingText(uintptr_t percent, const CItemFile* record);
  // "保存しました (N ファイル): PATH", the end of a job whose workbook was saved.
  static std::u16string SavedText(size_t files, const std::string& path);

  CFileFolderSelect m_search;
  // The exclusions of the next job, as the record of the run shows them.
  std::vector<std::string> m_excludeWritten;
  bool m_excludeGenerated = false;
  CItemFileList m_files;
  CSearchErrors m_searchErrors;
  CStepCountWorker m_count;
  CExcel m_report;
  // A plain count's records go from the search to the counting threads
  // through it while the search runs.
  CFoundFeed m_feed;
  // A comparison job's OLD side, its entries, and their worker.
  CItemFileList m_oldFiles;
  CSearchErrors m_oldSearchErrors;
  CDiffFileList m_diffs;
  CDiffCountWorker m_diffCount;
  CExcludedList m_excluded;

 private:
  unsigned m_summaryDepth = 1;
  bool m_details = false;
  bool m_detailsRun = false;  // the job in hand keeps details
  std::unique_ptr<CDetailsSpool> m_detailsSpool;
  bool m_changedOnly = false;
  CMessagePoster Poster() const { return CMessagePoster(&m_sink, m_job); }
  // What both starts share: a new job number, the search stage, empty lists.
  void BeginJob(std::unique_ptr<ISource> newSource, std::unique_ptr<ISource> oldSource, bool diff);
  void ShowSkippedFolders();
  // The end of a comparison job's searches: on to OLD's, or to counting.
  void OnDiffSearchEnd();
  // Ends a job that has nothing to count.
  void EndNotFound();
  void ReportEnded(bool failed);
  // Makes m_excluded of what the searches and the counting left out.
  void GatherExcluded();

  IJobView& m_view;
  IMessageSink& m_sink;
  IPrompt& m_prompt;
  Stage m_stage = Stage::Idle;
  uint32_t m_job = 0;
  // Where the job's files come from: NEW's (a plain count's only) and OLD's.
  // Kept until the next start, as the workers read from them.
  std::unique_ptr<ISource> m_newSource;
  std::unique_ptr<ISource> m_oldSource;
  bool m_diffJob = false;       // the job started is a comparison
  bool m_searchingOld = false;  // the comparison's second search runs
  bool m_stopped = false;       // StopJob was called during this job
  bool m_searchShown = false;   // "対象ファイル検索中" is on the status line
  CLanguageSelection m_languages;  // what the searches take
  int64_t m_started = 0, m_ended = 0;  // the job's start and the end of its counting, seconds since the epoch
  CSubfolderAnswer m_subfolderAnswer{m_prompt};
};
