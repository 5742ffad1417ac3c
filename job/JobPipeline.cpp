#include "job/JobPipeline.h"

#include "job/JobMessages.h"
#include "job/JobTexts.h"

CJobPipeline::CJobPipeline(IJobView& view, IMessageSink& sink, IPrompt& prompt)
    : m_view(view), m_sink(sink), m_prompt(prompt) {}

CJobPipeline::~CJobPipeline() { StopAll(CWorkerBase::Signal::Quit); }

bool CJobPipeline::IsRunning() const {
  return m_search.IsRunning() || m_count.IsRunning() || m_report.IsRunning();
}

void CJobPipeline::StartJob(const std::string& nativeFolder) {
  if (IsRunning()) return;
  ++m_job;
  m_stage = Stage::Searching;
  m_view.SetStatusText(std::u16string(JobTexts::kSearching));
  ClearFileList();
  m_search.Start(nativeFolder, Poster(), m_prompt, m_files, &m_searchErrors);
}

void CJobPipeline::StopAll(CWorkerBase::Signal kind, const Waiter& wait) {
  m_search.StopAndWait(kind, wait);
  m_count.StopAndWait(kind, wait);
  m_report.StopAndWait(kind, wait);
}

void CJobPipeline::StopJob(const Waiter& wait) {
  StopAll(CWorkerBase::Signal::Stop, wait);
  // A stopped search still posts its end and its files are counted; a stopped
  // count ends the job; a report is waited for and ends by its own message.
  if (m_stage == Stage::Counting) m_stage = Stage::Idle;
  m_view.SetStatusText(u"");
}

void CJobPipeline::CloseJob(const Waiter& wait) {
  StopAll(CWorkerBase::Signal::Quit, wait);
  m_stage = Stage::Idle;
}

void CJobPipeline::HandleMessage(const WorkerMessage& m) {
  if (m.job != m_job) return;  // left over from an earlier job
  switch (m.message) {
    case WM_FILESEARCH_END:
      if (m_stage == Stage::Searching) OnSearchEnd();
      break;
    case WM_STEPCOUNT_FILE:
    case WM_STEPCOUNT_PROGRESS:
      if (m_stage == Stage::Counting) {
        OnCountProgress(m.wParam, reinterpret_cast<const CItemFile*>(m.lParam));
      }
      break;
    case WM_STEPCOUNT_END:
      if (m_stage == Stage::Counting) OnCountEnd();
      break;
    case WM_EXCEL_START:
      if (m_stage == Stage::Reporting) OnExcelStart();
      break;
    case WM_EXCEL_END:
      if (m_stage == Stage::Reporting) OnExcelEnd();
      break;
    case WM_EXCEL_FAILED:
      if (m_stage == Stage::Reporting) OnExcelFailed();
      break;
    default:
      break;  // the search's start and folder messages are not handled
  }
}

void CJobPipeline::OnSearchEnd() {
  if (!m_files.empty()) {
    m_stage = Stage::Counting;
    m_count.Start(m_files, Poster());
    return;
  }
  m_stage = Stage::Idle;
  m_view.ShowNotFound();
  ShowSkippedFolders();
  m_view.SetStatusText(u"");
}

void CJobPipeline::ShowSkippedFolders() {
  if (!m_searchErrors.m_skippedFolders.empty()) {
    m_view.ShowSkippedFolders(m_searchErrors.m_skippedFolders);
  }
}

std::u16string CJobPipeline::CountingText(uintptr_t percent, const CItemFile* record) {
  std::u16string text = std::u16string(JobTexts::kCounting) + AsciiToU16(std::to_string(percent)) + u"%";
  if (record != nullptr) text += u" " + record->m_path;
  return text;
}

void CJobPipeline::OnCountProgress(uintptr_t percent, const CItemFile* record) {
  // Progress still queued when counting was stopped, or after its normal end, is dropped.
  if (!m_count.IsRunning()) return;
  m_view.SetStatusText(CountingText(percent, record));
}

void CJobPipeline::OnCountEnd() {
  m_stage = Stage::Reporting;
  m_view.SetStatusText(std::u16string(JobTexts::kWritingReport));
  m_report.Start(m_files, Poster(), m_prompt);
}

void CJobPipeline::OnExcelEnd() {
  m_stage = Stage::Idle;
  m_view.SetStatusText(u"");
  ShowSkippedFolders();
  m_view.OnReportEnded(m_files, false);
  ClearFileList();
}

void CJobPipeline::OnExcelFailed() {
  m_stage = Stage::Idle;
  // The reason goes on the status line too: a failed save must say why.
  const std::string reason = m_report.FailureReason();
  std::u16string text(JobTexts::kReportFailed);
  if (!reason.empty()) text += u": " + NativeToDisplay(reason);
  m_view.SetStatusText(text);
  ShowSkippedFolders();
  m_view.OnReportEnded(m_files, true);
  ClearFileList();
}
