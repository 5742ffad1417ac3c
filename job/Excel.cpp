#include "job/Excel.h"

#include <new>
#include <vector>

#include "job/JobMessages.h"
#include "job/JobTexts.h"
#include "platform/ShellExecute.h"
#include "report/DetailRows.h"
#include "report/DiffRows.h"
#include "report/ExcludedRows.h"
#include "report/ReportRows.h"
#include "report/XlsxWriter.h"

namespace {
std::atomic<int32_t> g_testRows{0};
std::atomic<int32_t> g_testColumns{0};

// Appends the default extension to a path whose last part has none. A path
// ending in "/" names a folder and stays as it is, for the save to refuse.
std::string WithExtension(std::string path, const std::u16string& extension) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (!path.empty() && path.back() == '/') return path;
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "." + string.
    path += '.';
    path += DisplayToUtf8(extension);
  }
  return path;
}
}  // namespace

void CExcel::SetSheetSizeForTesting(int32_t rows, int32_t columns) {
  g_testRows = rows;
  g_testColumns = columns;
}

std::string CExcel::FailureReason() const {
  std::lock_guard lock(m_mutex);
  return m_failureReason;
}

std::string CExcel::SavedPath() const {
  std::lock_guard lock(m_mutex);
  return m_savedPath;
}

bool CExcel::Start(const CItemFileList& files, const CMessagePoster& notify, IPrompt& prompt,
                   const CDiffFileList* diffs, const CExcludedList* excluded,
                   std::function<CRunRecord()> record) {
  {
    std::lock_guard lock(m_mutex);
    m_failureReason.clear();
    m_savedPath.clear();
  }
  m_cancelSave = false;
  auto* job = new ReportJob{&files, diffs, notify, &prompt, this, std::move(record), excluded, m_summaryDepth,
                            m_summaryRoot, diffs != nullptr ? m_details : nullptr, m_changedOnly};
  BeginThread([job] { ReportThreadProc(job); });
  return true;
}

void CExcel::ReportThreadProc(ReportJob* j) {
  std::unique_ptr<ReportJob> job(j);
  CExcel& owner = *job->owner;
  // Every end: the thread is handed back, then the end message is posted.
  auto end = [&](uint32_t message, const std::string& reason = {}) {
    if (!reason.empty()) {
      std::lock_guard lock(owner.m_mutex);
      owner.m_failureReason = reason;
    }
    owner.EndNormally();
    job->notify.Post(message);
  };

  job->notify.Post(WM_EXCEL_START);
  const CReportWriterSettings settings{g_testRows, g_testColumns, &owner.m_cancelSave, owner.m_externalCancel,
                                       owner.m_quiet};
  std::unique_ptr<IReportWriter> writer = std::make_unique<CXlsxWriter>(settings);
  const std::u16string extension = writer->Extension();
  // A stop that came before the save question ends the report unasked.
  // Closing does not: the user is still asked where to save, as before.
  if (owner.m_pStopEvent->IsSet()) return end(WM_EXCEL_END);
  const std::optional<std::string> chosen = job->prompt->AskSaveFile(writer->FileFilter(), extension);
  if (!chosen || chosen->empty()) return end(WM_EXCEL_END);
  const std::string path = WithExtension(*chosen, extension);

  std::string failure;
  // The rows are written as they are laid out, into a temporary file that
  // the save renames over the target.
  if (!writer->Begin(path)) {
    failure = writer->LastError();
  } else {
    try {
      // A comparison's file holds its diff table, then NEW's count (NEW is
      // the record's last source), then the record of the run.
      CRunRecord run;
      if (job->record) run = job->record();
      const std::span<const CRunSource> sources(run.sources);
      std::vector<CReportTable> tables;
      if (job->diffs != nullptr) {
        tables.push_back(DiffTable(*job->diffs));
        tables.back().sources = sources;
        if (job->changedOnly) HideUnchanged(tables.back(), *job->diffs);
      }
      tables.push_back(CountTable(*job->files));
      if (!sources.empty()) tables.back().sources = sources.last(1);
      if (job->excluded != nullptr && !job->excluded->empty()) tables.push_back(ExcludedTable(*job->excluded));
      if (job->details != nullptr) {
        tables.push_back(DetailsTable(*job->diffs, *job->details));
        if (!sources.empty()) tables.back().sources = sources;
      }
      // Progress by rows laid out over every table's rows: a message only
      // when the whole percent changes, so at most a hundred a report.
      size_t total = 0, done = 0;
      uintptr_t shown = 0;
      for (const CReportTable& table : tables) total += table.rows;
      for (CReportTable& table : tables) {
        if (!table.fill || total == 0) continue;
        table.fill = [&, fill = std::move(table.fill)](size_t index, CTableRow& row) {
          fill(index, row);
          const uintptr_t percent = static_cast<uintptr_t>(100 * static_cast<uint64_t>(++done) / total);
          if (percent == shown) return;
          shown = percent;
          job->notify.Post(WM_EXCEL_PROGRESS, percent);
        };
      }
      for (const CReportTable& table : tables) writer->Write(table);
      const uint64_t excludedFiles = job->excluded != nullptr ? CountExcluded(*job->excluded).files : 0;
      writer->WriteSummary(job->diffs != nullptr
                               ? SummarizeDiff(*job->diffs)
                               : SummarizeCount(*job->files, job->summaryRoot, job->summaryDepth, excludedFiles));
      if (job->record) writer->WriteRecord(run);
      if (!writer->Save()) failure = writer->LastError();
    } catch (const std::bad_alloc&) {
      failure = "not enough memory to build the workbook";
    }
  }
  writer.reset();  // the writer and its temporary file are gone before the end is told
  if (!failure.empty()) return end(WM_EXCEL_FAILED, failure);
  {
    std::lock_guard lock(owner.m_mutex);
    owner.m_savedPath = path;
  }
  if (!owner.m_pStopEvent->IsSet() &&
      job->prompt->AskYesNo(IPrompt::Question::OpenSavedFile, std::u16string(JobTexts::kAskOpenSaved),
                            std::u16string(JobTexts::kCaption), IPrompt::Icon::Question)) {
    CShellExecute shell;
    shell.Add(path);
    shell.Execute();  // a failure to open is not shown
    shell.Clear();
  }
  end(WM_EXCEL_END);
}
