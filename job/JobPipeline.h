// The chain of one job, free of any toolkit: search, then counting, then the
// report, each on a worker thread of its own, one after another.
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
#include <string>

#include "job/Excel.h"
#include "job/FileFolderSelect.h"
#include "job/MessageQueue.h"
#include "job/Prompt.h"
#include "job/StepCountWorker.h"
#include "job/Worker.h"

// What the owner shows of a job.
class IJobView {
 public:
  virtual ~IJobView() = default;
  virtual void SetStatusText(const std::u16string& text) = 0;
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

  // True while any worker's m_pThread is set: the dialog's idea of a running job.
  bool IsRunning() const;
  // Which stage's messages are awaited; Idle once the job has ended.
  Stage GetStage() const { return m_stage; }

  // The action button while no job runs: empties the list and starts the
  // search on `nativeFolder` as typed.
  void StartJob(const std::string& nativeFolder);
  // The action button while a job runs: stops it, then empties the status line.
  void StopJob(const Waiter& wait = {});
  // Closing: ends every worker silently.
  void CloseJob(const Waiter& wait = {});
  // Signals each running worker (search, counting, report) and waits for it.
  void StopAll(CWorkerBase::Signal kind, const Waiter& wait = {});

  // Dispatches one worker message on the owner's thread.
  void HandleMessage(const WorkerMessage& message);

  void OnSearchEnd();
  void OnCountProgress(uintptr_t percent, const CItemFile* record);
  void OnCountEnd();
  void OnExcelStart() {}
  void OnExcelEnd();
  void OnExcelFailed();

  const CItemFileList& Files() const { return m_files; }
  // What the last search could not read; kept until the next start.
  const CSearchErrors& SearchErrors() const { return m_searchErrors; }
  void ClearFileList() { CItemFileList().swap(m_files); }

  // Status-line texts.
  static std::u16string CountingText(uintptr_t percent, const CItemFile* record);

  CFileFolderSelect m_search;
  CItemFileList m_files;
  CSearchErrors m_searchErrors;
  CStepCountWorker m_count;
  CExcel m_report;

 private:
  CMessagePoster Poster() const { return CMessagePoster(&m_sink, m_job); }
  void ShowSkippedFolders();

  IJobView& m_view;
  IMessageSink& m_sink;
  IPrompt& m_prompt;
  Stage m_stage = Stage::Idle;
  uint32_t m_job = 0;
};
