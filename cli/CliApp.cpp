#include "cli/CliApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "cli/CliOptions.h"
#include "cli/OutputFormat.h"
#include "cli/RevisionSources.h"
#include "engine/ExtInfo.h"
#include "engine/LanguageDefinitions.h"
#include "report/DiffRows.h"
#include "report/ExcludedRows.h"
#include "report/ReportRows.h"
#include "report/Summary.h"
#include "engine/LanguageSelection.h"
#include "report/TextWidth.h"
#include "job/JobPipeline.h"
#include "job/JobTexts.h"
#include "job/OrderedWork.h"
#include "platform/ArchiveSource.h"
#include "platform/Terminal.h"
#include "version/MyInfo.h"

namespace {

using Clock = std::chrono::steady_clock;

class CCliSession : public IJobView, public IPrompt {
 public:
  CCliSession(const CliOptions& options, CliStreams streams, const std::atomic<bool>& interrupted)
      : m_options(options), m_streams(streams), m_interrupted(interrupted) {}

  // IJobView
  void SetStatusText(const std::u16string& text) override {
    if (!m_streams.errIsTerminal || m_options.quiet) return;
    // Redraws at most every 100 ms, so that a terminal never slows the count.
    const auto now = Clock::now();
    if (!text.empty() && now - m_lastDraw < std::chrono::milliseconds(100)) return;
    m_lastDraw = now;
    // One line only: a text wider than the terminal would wrap, and the next
    // redraw could not clear it. Long paths lose their middle.
    m_streams.err << "\r\x1b[K"
                  << DisplayToUtf8(ElideMiddle(TerminalSafe(text), TerminalColumns(STDERR_FILENO) - 1))
                  << std::flush;
    m_statusShown = !text.empty();
  }
  bool WantsProgressText() const override {
    return m_streams.errIsTerminal && !m_options.quiet &&
           Clock::now() - m_lastDraw >= std::chrono::milliseconds(100);
  }
  void ShowNotFound() override { m_notFound = true; }
  void ShowSkippedFolders(const CSkippedFolderList& folders) override {
    ClearStatus();
    m_skipped = folders;
    // Written even with --quiet: it hides progress, not files left out.
    if (!Committed()) return;
    for (const CSkippedFolder& folder : folders) {
      m_streams.err << "velmora-cli: " << DisplayToUtf8(TerminalSafe(NativeToDisplay(folder.m_nativePath))) << ": "
                    << DisplayToUtf8(FolderErrorText(folder.m_error)) << '\n';
    }
  }
  void OnReportEnded(const CItemFileList& files, bool failed) override {
    ClearStatus();
    m_reportFailed = failed;
    if (!Committed()) return;  // a stopped run writes nothing
    CReportTable table = CountTable(files, &m_skipped, m_excluded);
    CRunRecord run;
    Record(table, run);
    const CSummary summary =
        SummarizeCount(files, m_pipeline != nullptr ? m_pipeline->SourceRoot() : std::string(), m_options.summaryDepth,
                       m_excluded != nullptr ? CountExcluded(*m_excluded).files : 0);
    table.summary = &summary;
    WriteOutput(m_streams.out, m_options.format, table, m_options.files, m_streams.outColumns);
    m_streams.out.flush();
  }
  void OnDiffReportEnded(const CDiffFileList& entries, const CItemFileList&, bool failed) override {
    ClearStatus();
    m_reportFailed = failed;
    if (!Committed()) return;
    size_t notCompared = 0;
    for (const CDiffFile& entry : entries) notCompared += entry.m_status == DiffStatus::NotCompared;
    if (notCompared > 0) {
      m_streams.err << "velmora-cli: " << DisplayToUtf8(DiffStatusText(DiffStatus::NotCompared))
                    << ' ' << notCompared << " ファイル: " << DisplayToUtf8(JobTexts::kNotComparedWhy)
                    << '\n';
    }
    CReportTable table = DiffTable(entries, &m_skipped, m_excluded,
                                   m_pipeline != nullptr ? m_pipeline->DetailsSpool() : nullptr);
    if (m_options.changedOnly) {
      HideUnchanged(table, entries);
      LeaveOutHiddenRows(table);
    }
    CRunRecord run;
    Record(table, run);
    const CSummary summary = SummarizeDiff(entries);
    table.summary = &summary;
    WriteOutput(m_streams.out, m_options.format, table, m_options.files, m_streams.outColumns);
    m_streams.out.flush();
  }

  // IPrompt
  bool AskYesNo(Question question, const std::u16string&, const std::u16string&, Icon) override {
    switch (question) {
      case Question::Subfolders: return m_options.subfolders;
      case Question::OpenSavedFile: return false;  // a terminal has nothing to open it with
    }
    return false;
  }
  std::optional<std::string> AskSaveFile(const std::u16string&, const std::u16string&) override {
    // Without -o, or once interrupted, the save is cancelled: no workbook.
    if (m_options.output.empty() || m_interrupted.load()) return std::nullopt;
    return m_options.output;
  }

  // Makes `run` the record of the run and gives it to `table`, for the
  // formats that write it (JSON): the others leave an archive's digest unread.
  void Record(CReportTable& table, CRunRecord& run) const {
    if (m_options.format != CliOptions::Format::Json && m_options.format != CliOptions::Format::Markdown) return;
    run = m_pipeline->RunRecord();
    table.sources = run.sources;
    table.run = &run;
  }

  void ClearStatus() {
    if (m_statusShown) m_streams.err << "\r\x1b[K" << std::flush;
    m_statusShown = false;
  }

  // Decides, once, whether the run's output is written: yes unless it was
  // stopped before, and a stop after the workbook has replaced the old one
  // comes too late to write nothing. From then on a stop is not heeded:
  // the output is written whole and the run ends with its own status.
  bool Committed() {
    if (!m_committed) {
      m_committed = !m_interrupted.load() || (m_report != nullptr && !m_report->SavedPath().empty());
    }
    return *m_committed;
  }
  // True when a stop has nothing written: the run ends with status 130.
  bool StoppedBeforeOutput() { return m_interrupted.load() && !(m_committed && *m_committed); }

  bool m_notFound = false;
  bool m_reportFailed = false;
  CSkippedFolderList m_skipped;
  const CExcel* m_report = nullptr;  // the job's report worker, for its saved workbook
  const CExcludedList* m_excluded = nullptr;  // what the job left out on purpose
  const CJobPipeline* m_pipeline = nullptr;  // the job's chain, for the record of the run

 private:
  const CliOptions& m_options;
  CliStreams m_streams;
  const std::atomic<bool>& m_interrupted;
  Clock::time_point m_lastDraw{};
  bool m_statusShown = false;
  std::optional<bool> m_committed;
};

// Flushes standard output and checks every write made to it: a failure is
// reported with its reason and becomes the exit status.
int CheckedOutput(CliStreams& streams, int status) {
  streams.out.flush();
  if (streams.out) return status;
  const int err = streams.outError ? streams.outError() : 0;
  streams.err << "velmora-cli: standard output: " << (err != 0 ? std::strerror(err) : "write error")
              << '\n';
  return kExitOutputFailed;
}

}  // namespace

std::string LanguagesFileArgument(const std::vector<std::string>& args) {
  static constexpr std::string_view kOption = "--languages";
  std::string file;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg == kOption && i + 1 < args.size()) {
      file = args[++i];
    } else if (arg.size() > kOption.size() && arg.compare(0, kOption.size(), kOption) == 0 &&
               arg[kOption.size()] == '=') {
      file = arg.substr(kOption.size() + 1);
    }
  }
  return file;
}

int LoadUserLanguages(const std::vector<std::string>& args, std::ostream& err) {
  std::string path = LanguagesFileArgument(args);
  if (path.empty()) {
    path = UserLanguagesPath();
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return kExitDone;
  }
  CLanguageDefinitions definitions;
  CDefinitionError error;
  if (!LoadLanguageDefinitions(path, definitions, error)) {
    err << "velmora-cli: " << DisplayToUtf8(TerminalSafe(NativeToDisplay(error.Text()))) << '\n';
    return kExitUsage;
  }
  for (const CReplacedLanguage& replaced : definitions.replaced) {
    err << "velmora-cli: " << DisplayToUtf8(TerminalSafe(NativeToDisplay(path))) << ':' << replaced.line << ':'
        << replaced.column << ": language '" << DisplayToUtf8(replaced.key) << "' replaces the built-in one\n";
  }
  UseLanguageDefinitions(std::move(definitions));
  return kExitDone;
}

int RunCli(const std::vector<std::string>& args, CliStreams streams,
           const std::atomic<bool>& interrupted) {
  CliOptions options;
  std::string error;
  if (!ParseCliOptions(args, options, error)) {
    streams.err << "velmora-cli: " << error << '\n';
    return kExitUsage;
  }
  if (options.help) {
    streams.out << CliHelp(options.diff);
    return CheckedOutput(streams, kExitDone);
  }
  if (options.version) {
    streams.out << "velmora-cli " << DisplayToUtf8(CMyInfo().GetProductVersion()) << '\n';
    return CheckedOutput(streams, kExitDone);
  }

  // --rev: the revisions' trees are made before the job starts, so that a
  // folder in no repository or an unknown revision is an error of its own.
  std::unique_ptr<ISource> revisionNew, revisionOld;
  if (!options.revision.empty()) {
    std::string revisionError;
    if (!MakeRevisionSources(options, revisionNew, revisionOld, revisionError)) {
      streams.err << "velmora-cli: " << DisplayToUtf8(TerminalSafe(NativeToDisplay(revisionError))) << '\n';
      return CheckedOutput(streams, kExitNotFound);
    }
  }

  // The patterns in the order given; a pattern file that cannot be read is
  // a usage error, before anything is searched.
  CExclusions exclusions;
  exclusions.excludeGenerated = options.excludeGenerated;
  for (const CliOptions::Exclude& exclude : options.excludes) {
    if (!exclude.file) {
      exclusions.patterns.AddLine(exclude.text);
      continue;
    }
    std::string readError;
    if (!exclusions.patterns.AddFile(exclude.text, readError)) {
      streams.err << "velmora-cli: --exclude-from " << DisplayToUtf8(TerminalSafe(NativeToDisplay(exclude.text)))
                  << ": " << readError << '\n';
      return kExitUsage;
    }
  }

  CMessageQueue queue;
  CCliSession session(options, streams, interrupted);
  int status = kExitDone;
  std::string failure;
  int folderError = 0;
  std::string failedFolder;
  ExcludedCounts excludedCounts;
  {
    CJobPipeline pipeline(session, queue, session);
    pipeline.m_report.SetQuiet(options.quiet);
    // Counting is bound by the processors: threads beyond them only take
    // turns, and each turn costs a switch.
    if (options.jobs != 0) pipeline.SetThreads(std::min(options.jobs, OnlineProcessors()));
    CLanguageSelection languages;
    for (const std::u16string& key : options.languages) languages.Add(key);
    pipeline.SetLanguages(std::move(languages));
    pipeline.SetExclusions(std::move(exclusions));
    CMoveOptions moves;
    moves.enabled = options.moves;
    moves.threshold = options.moveSimilarity;
    pipeline.SetMoves(moves);
    pipeline.SetDetails(options.details);
    pipeline.SetSummaryDepth(options.summaryDepth);
    pipeline.SetChangedOnly(options.changedOnly);
    session.m_excluded = &pipeline.Excluded();
    // Ctrl-C, TERM, HUP or QUIT during the save stops it before the rename:
    // the old workbook stays and no temporary file is left.
    pipeline.m_report.SetCancelFlag(&interrupted);
    session.m_report = &pipeline.m_report;
    session.m_pipeline = &pipeline;
    if (revisionNew != nullptr && options.diff) {
      pipeline.StartDiffJob(std::move(revisionNew), std::move(revisionOld));
    } else if (revisionNew != nullptr) {
      pipeline.StartJob(std::move(revisionNew));
    } else if (options.diff) {
      pipeline.StartDiffJob(MakeSource(options.folder), MakeSource(options.oldFolder));
    } else {
      pipeline.StartJob(MakeSource(options.folder));
    }
    while (pipeline.GetStage() != CJobPipeline::Stage::Idle) {
      // A stop during the report is left to the save, which sees the same
      // flag: either it stops before its rename and nothing is written, or
      // the workbook is in place and the output follows it whole.
      if (interrupted.load() && pipeline.GetStage() != CJobPipeline::Stage::Reporting) {
        pipeline.CloseJob();
        session.ClearStatus();
        return kExitInterrupted;
      }
      // Takes messages in batches: waking for each of the two messages per
      // file would cost the worker more than the counting of a small file.
      if (auto message = queue.Take(std::chrono::milliseconds(50))) {
        pipeline.HandleMessage(*message);
        for (const WorkerMessage& m : queue.TakeAll()) pipeline.HandleMessage(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    pipeline.CloseJob();  // joins the last worker's thread
    if (session.StoppedBeforeOutput()) {
      // Stopped while the job was ending (a cancelled save ends as a failure).
      session.ClearStatus();
      return kExitInterrupted;
    }
    failure = pipeline.m_report.FailureReason();
    excludedCounts = CountExcluded(pipeline.Excluded());
    // NEW is searched first: its error stops the job before OLD is looked at.
    folderError = pipeline.SearchErrors().m_folderError;
    failedFolder = options.folder;
    if (folderError == 0 && options.diff) {
      folderError = pipeline.OldSearchErrors().m_folderError;
      failedFolder = options.oldFolder;
    }
  }
  session.ClearStatus();
  if (folderError != 0) {
    // A folder that is missing or cannot be read is not an empty one.
    streams.err << "velmora-cli: " << DisplayToUtf8(TerminalSafe(NativeToDisplay(failedFolder))) << ": "
                << DisplayToUtf8(FolderErrorText(folderError)) << '\n';
    status = kExitNotFound;
  } else if (session.m_notFound) {
    streams.err << DisplayToUtf8(JobTexts::kNotFound) << '\n';
    // Nothing found may be because everything was left out: say so.
    if (excludedCounts.files + excludedCounts.folders > 0) {
      streams.err << "velmora-cli: 除外: " << excludedCounts.files << " ファイル, " << excludedCounts.folders
                  << " フォルダー\n";
    }
    status = kExitNotFound;
  } else if (session.m_reportFailed) {
    streams.err << DisplayToUtf8(JobTexts::kReportFailed) << ": " << failure << '\n';
    status = kExitReportFailed;
  }
  // Output that could not be written is the worse failure: the counts are lost.
  return CheckedOutput(streams, status);
}
