#include "job/JobPipeline.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <chrono>
#include <utility>

#include "engine/GeneratedCode.h"
#include "engine/LanguageDefinitions.h"
#include "job/JobMessages.h"
#include "job/JobTexts.h"
#include "job/OrderedWork.h"
#include "platform/ArchiveSource.h"
#include "platform/FolderSource.h"
#include "version/MyInfo.h"

namespace {

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

namespace {

// Puts the found files of a source that lists in an order of its own (an
// archive) in the folder walk's order, keeping the last record of a path
// it handed twice. Every record's path starts with the source's root, so
// whole paths compare as their parts below it do.
void PutInWalkOrder(CItemFileList& files, const ISource& source) {
  if (source.ListsInWalkOrder()) return;
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return WalkOrderLess(a->m_nativePath, b->m_nativePath);
  });
  CItemFileList kept;
  kept.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (i + 1 < files.size() && files[i + 1]->m_nativePath == files[i]->m_nativePath) continue;
    kept.push_back(std::move(files[i]));
  }
  files = std::move(kept);
}

}  // namespace

CJobPipeline::CJobPipeline(IJobView& view, IMessageSink& sink, IPrompt& prompt)
    : m_view(view), m_sink(sink), m_prompt(prompt) {
  SetThreads(OnlineProcessors());
  m_languages = CLanguageSelection::AtStart();
}

void CJobPipeline::SetLanguages(CLanguageSelection languages) {
  m_languages = languages;
  m_search.SetLanguages(std::move(languages));
}

void CJobPipeline::SetExclusions(CExclusions exclusions) {
  m_excludeWritten = exclusions.patterns.Written();
  m_excludeGenerated = exclusions.excludeGenerated;
  m_count.SetExcludeGenerated(exclusions.excludeGenerated);
  m_diffCount.SetExcludeGenerated(exclusions.excludeGenerated);
  m_search.SetExcludePatterns(std::move(exclusions.patterns));
}

void CJobPipeline::SetMoves(const CMoveOptions& moves) { m_diffCount.SetMoves(moves); }

void CJobPipeline::SetThreads(unsigned threads) {
  m_count.SetThreads(threads);
  m_diffCount.SetThreads(threads);
}

CJobPipeline::~CJobPipeline() { StopAll(CWorkerBase::Signal::Quit); }

bool CSubfolderAnswer::AskYesNo(Question question, const std::u16string& text,
                                const std::u16string& caption, Icon icon) {
  if (question != Question::Subfolders) return m_inner.AskYesNo(question, text, caption, icon);
  if (m_answer < 0) m_answer = m_inner.AskYesNo(question, text, caption, icon) ? 1 : 0;
  return m_answer == 1;
}

bool CJobPipeline::IsRunning() const {
  return m_search.IsRunning() || m_count.IsRunning() || m_diffCount.IsRunning() ||
         m_report.IsRunning();
}

void CJobPipeline::ClearFileList() {
  CDiffFileList().swap(m_diffs);  // points into both lists
  CItemFileList().swap(m_files);
  CItemFileList().swap(m_oldFiles);
}

void CJobPipeline::BeginJob(std::unique_ptr<ISource> newSource, std::unique_ptr<ISource> oldSource,
                            bool diff) {
  ++m_job;
  m_stage = Stage::Searching;
  m_newSource = std::move(newSource);
  m_oldSource = std::move(oldSource);
  m_diffJob = diff;
  m_searchingOld = false;
  m_stopped = false;
  m_searchShown = false;
  m_started = Now();
  m_ended = m_started;
  // The last job's end leaves the status line. "対象ファイル検索中" waits for
  // the search's first folder: the subfolder question, if any, comes before
  // it, and a status line saying the search runs would be wrong behind it.
  m_view.SetStatusText(u"");
  ClearFileList();
  m_searchErrors = {};
  m_oldSearchErrors = {};
  m_excluded.clear();
  m_subfolderAnswer.Reset();
  m_detailsRun = diff && m_details;
  m_detailsSpool.reset();
}

void CJobPipeline::StartJob(std::unique_ptr<ISource> source) {
  if (IsRunning()) return;
  if (source == nullptr) source = std::make_unique<CFolderSource>(std::string());
  source->ReadsEachEntryOnce();
  BeginJob(std::move(source), nullptr, /*diff=*/false);
  m_feed.Reset();
  // The answer is kept for the record of the run.
  m_search.Start(*m_newSource, Poster(), m_subfolderAnswer, m_files, &m_searchErrors, &m_feed);
  m_count.Start(m_feed, Poster(), m_newSource.get());
}

void CJobPipeline::StartDiffJob(std::unique_ptr<ISource> newSource,
                                std::unique_ptr<ISource> oldSource) {
  if (IsRunning()) return;
  const bool newEmpty = newSource == nullptr || newSource->Root().empty();
  const bool oldEmpty = oldSource == nullptr || oldSource->Root().empty();
  BeginJob(std::move(newSource), std::move(oldSource), /*diff=*/true);
  // An empty path (an unset variable) names no folder: searching it would
  // fail anyway, but neither side is searched, so nothing is ever compared
  // against an empty tree.
  if (newEmpty || oldEmpty) {
    (newEmpty ? m_searchErrors : m_oldSearchErrors).m_folderError = ENOENT;
    return EndNotFound();
  }
  m_search.Start(*m_newSource, Poster(), m_subfolderAnswer, m_files, &m_searchErrors);
}

void CJobPipeline::StopAll(CWorkerBase::Signal kind, const Waiter& wait) {
  m_search.StopAndWait(kind, wait);
  m_count.StopAndWait(kind, wait);
  m_diffCount.StopAndWait(kind, wait);
  m_report.StopAndWait(kind, wait);
}

void CJobPipeline::StopJob(const Waiter& wait) {
  m_stopped = true;
  // A save under way is given up; the old file stays as it was.
  if (m_stage == Stage::Reporting) m_report.CancelSave();
  StopAll(CWorkerBase::Signal::Stop, wait);
  // Every worker has ended, and any end message still queued is dropped by
  // the Idle stage, so nothing of this job goes on to the next stage. A
  // workbook saved before the stop is the one exception: its end message is
  // still awaited, and says it was saved.
  if (m_stage == Stage::Reporting && !m_report.SavedPath().empty()) return;
  if (m_stage == Stage::Idle) return;  // ended already (a not-found box, a report)
  m_stage = Stage::Idle;
  m_view.SetStatusText(std::u16string(JobTexts::kStopped));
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
    case WM_EXCEL_PROGRESS:
      if (m_stage == Stage::Reporting && m_view.WantsProgressText()) {
        m_view.SetStatusText(std::u16string(JobTexts::kWritingReport) + u" " +
                             AsciiToU16(std::to_string(m.wParam)) + u"%");
      }
      break;
    case WM_EXCEL_END:
      if (m_stage == Stage::Reporting) OnExcelEnd();
      break;
    case WM_EXCEL_FAILED:
      if (m_stage == Stage::Reporting) OnExcelFailed();
      break;
    case WM_FILESEARCH_FOLDER:
      if (m_stage == Stage::Searching && !m_searchShown) {
        m_searchShown = true;
        m_view.SetStatusText(std::u16string(JobTexts::kSearching));
      }
      break;
    default:
      break;  // the report's start is not handled
  }
}

void CJobPipeline::OnSearchEnd() {
  if (IsDiffJob()) return OnDiffSearchEnd();
  if (!m_files.empty()) {
    m_stage = Stage::Counting;  // its worker has been counting since the search began
    return;
  }
  m_count.StopAndWait(CWorkerBase::Signal::Quit);  // nothing to count: it ends at once
  EndNotFound();
}

void CJobPipeline::OnDiffSearchEnd() {
  if (m_stopped) {
    // Stopped part-way through a tree: nothing is compared.
    m_stage = Stage::Idle;
    m_view.SetStatusText(std::u16string(JobTexts::kStopped));
    return;
  }
  if (!m_searchingOld) {
    // A missing NEW is not compared against OLD: every file would show deleted.
    if (m_searchErrors.m_folderError != 0) return EndNotFound();
    m_searchingOld = true;
    m_search.Start(*m_oldSource, Poster(), m_subfolderAnswer, m_oldFiles, &m_oldSearchErrors);
    return;
  }
  m_searchingOld = false;
  if (m_oldSearchErrors.m_folderError != 0 || (m_files.empty() && m_oldFiles.empty())) {
    return EndNotFound();
  }
  PutInWalkOrder(m_oldFiles, *m_oldSource);
  PutInWalkOrder(m_files, *m_newSource);
  const std::string& oldRoot = m_oldSource->Root();
  const std::string& newRoot = m_newSource->Root();
  m_diffs = PairFiles(m_oldFiles, oldRoot, m_files, newRoot);
  // A file on one side only, below a folder the other side could not read,
  // is neither added nor deleted.
  MarkUnreadFolders(m_diffs, m_oldSearchErrors, oldRoot, m_searchErrors, newRoot);
  m_stage = Stage::Counting;
  if (m_detailsRun) m_detailsSpool = std::make_unique<CDetailsSpool>();
  m_diffCount.SetDetails(m_detailsSpool.get());
  m_diffCount.Start(m_diffs, Poster(), m_oldSource.get(), m_newSource.get());
}

void CJobPipeline::EndNotFound() {
  m_stage = Stage::Idle;
  GatherExcluded();
  m_view.ShowNotFound();
  ShowSkippedFolders();
  m_view.SetStatusText(u"");
}

void CJobPipeline::ShowSkippedFolders() {
  CSkippedFolderList folders = m_searchErrors.m_skippedFolders;
  if (IsDiffJob()) {
    folders.insert(folders.end(), m_oldSearchErrors.m_skippedFolders.begin(),
                   m_oldSearchErrors.m_skippedFolders.end());
  }
  if (!folders.empty()) m_view.ShowSkippedFolders(folders);
}

std::u16string CJobPipeline::CountingText(uintptr_t percent, const CItemFile* record) {
  std::u16string text = std::u16string(JobTexts::kCounting) + AsciiToU16(std::to_string(percent)) + u"%";
  if (record != nullptr) text += u" " + record->Path();
  return text;
}

void CJobPipeline::OnCountProgress(uintptr_t percent, const CItemFile* record) {
  // Progress still queued when counting was stopped, or after its normal end, is dropped.
  if (!(IsDiffJob() ? m_diffCount.IsRunning() : m_count.IsRunning())) return;
  if (!m_view.WantsProgressText()) return;
  m_view.SetStatusText(CountingText(percent, record));
}

void CJobPipeline::GatherExcluded() {
  m_excluded = m_searchErrors.m_excluded;
  // A source that lists in an order of its own (an archive) has its files
  // put in the walk's order (PutInWalkOrder); its left-out entries follow.
  const auto inWalkOrder = [](CExcludedList& list, size_t from, const ISource* source) {
    if (source == nullptr || source->ListsInWalkOrder()) return;
    std::stable_sort(list.begin() + static_cast<std::ptrdiff_t>(from), list.end(),
                     [](const CExcludedEntry& a, const CExcludedEntry& b) {
                       return WalkOrderLess(a.m_nativePath, b.m_nativePath);
                     });
  };
  if (IsDiffJob()) {
    // OLD's own: what NEW does not have at the same relative path.
    const std::string newRoot = m_newSource != nullptr ? m_newSource->Root() : std::string();
    const std::string oldRoot = m_oldSource != nullptr ? m_oldSource->Root() : std::string();
    auto relative = [](const std::string& id, std::string root) {
      if (!root.empty() && root.back() != '/') root += '/';
      return id.compare(0, root.size(), root) == 0 ? id.substr(root.size()) : id;
    };
    std::set<std::string> known;
    inWalkOrder(m_excluded, 0, m_newSource.get());
    for (const CExcludedEntry& entry : m_excluded) known.insert(relative(entry.m_nativePath, newRoot));
    const size_t oldFrom = m_excluded.size();
    for (const CExcludedEntry& entry : m_oldSearchErrors.m_excluded) {
      if (known.count(relative(entry.m_nativePath, oldRoot)) == 0) m_excluded.push_back(entry);
    }
    inWalkOrder(m_excluded, oldFrom, m_oldSource.get());
    TakeGeneratedEntries(m_diffs, m_excluded);
    return;
  }
  // A record left out as generated code keeps its place in found order:
  // after the patterns' entries met before it.
  bool generated = false;
  for (size_t i = 0; i < m_files.size(); ++i) {
    const CItemFile& item = *m_files[i];
    if (!item.IsGenerated()) continue;
    const auto marker = static_cast<GeneratedMarker>(item.m_notCountedError);
    m_excluded.push_back({item.m_nativePath, DisplayToUtf8(GeneratedMarkerText(marker)), false, true, i});
    generated = true;
  }
  if (generated) {
    std::stable_sort(m_excluded.begin(), m_excluded.end(), [](const CExcludedEntry& a, const CExcludedEntry& b) {
      return a.m_foundBefore != b.m_foundBefore ? a.m_foundBefore < b.m_foundBefore : a.m_generated < b.m_generated;
    });
  }
  inWalkOrder(m_excluded, 0, m_newSource.get());
}

void CJobPipeline::OnCountEnd() {
  m_ended = Now();
  if (!IsDiffJob()) PutInWalkOrder(m_files, *m_newSource);
  m_stage = Stage::Reporting;
  GatherExcluded();
  m_view.SetStatusText(std::u16string(JobTexts::kWritingReport));
  m_report.SetSummary(m_summaryDepth, SourceRoot());
  m_report.SetDetails(m_detailsSpool.get());
  m_report.SetChangedOnly(m_diffJob && m_changedOnly);
  m_report.Start(m_files, Poster(), m_prompt, IsDiffJob() ? &m_diffs : nullptr, &m_excluded,
                 [this] { return RunRecord(); });
}

std::string CJobPipeline::SourceRoot() const { return m_newSource != nullptr ? m_newSource->Root() : std::string(); }

CRunRecord CJobPipeline::RunRecord() const {
  CRunRecord run;
  run.version = CMyInfo().GetProductVersion();
  run.started = m_started;
  run.ended = m_ended;
  if (m_diffJob && m_oldSource != nullptr) run.sources.push_back({CRunSource::Side::Old, m_oldSource->Identity()});
  if (m_newSource != nullptr) {
    run.sources.push_back({m_diffJob ? CRunSource::Side::New : CRunSource::Side::Only, m_newSource->Identity()});
  }
  // The languages by key, each with the extensions that select it.
  CRunSetting languages{"languages", {}, {}};
  languages.value.kind = CRecordValue::Object;
  for (const std::u16string& key : m_languages.Keys()) {
    const CExtInfo* language = FindLanguage(key);
    if (language == nullptr) continue;
    CRecordValue extensions;
    extensions.kind = CRecordValue::List;
    std::u16string shown = language->m_name + u" (";
    for (const std::u16string& extension : language->m_extensions) {
      extensions.items.push_back(CRecordValue::MakeText(u"." + extension));
      if (shown.back() != u'(') shown += u' ';
      shown += u"." + extension;
    }
    // Whole file names, without a dot before them.
    for (const std::u16string& name : language->m_fileNames) {
      extensions.items.push_back(CRecordValue::MakeText(name));
      if (shown.back() != u'(') shown += u' ';
      shown += name;
    }
    languages.value.keys.push_back(DisplayToUtf8(key));
    languages.value.items.push_back(std::move(extensions));
    languages.rows.emplace_back(u"言語", shown + u")");
  }
  run.settings.push_back(std::move(languages));
  // Whether the folders below were searched: null when none came up.
  const int answer = m_subfolderAnswer.Answer();
  CRunSetting subfolders{"subfolders", answer < 0 ? CRecordValue{} : CRecordValue::MakeFlag(answer == 1), {}};
  subfolders.rows.emplace_back(u"サブフォルダー", answer < 0    ? u"なし"
                                                 : answer == 1 ? u"検索する"
                                                               : u"検索しない");
  run.settings.push_back(std::move(subfolders));
  // What was left out on purpose: the patterns as written, in order, and
  // whether generated code was counted.
  CRunSetting exclude{"exclude", {}, {}};
  exclude.value.kind = CRecordValue::List;
  for (const std::string& pattern : m_excludeWritten) {
    exclude.value.items.push_back(CRecordValue::MakeText(NativeToDisplay(pattern)));
    exclude.rows.emplace_back(u"除外パターン", NativeToDisplay(pattern));
  }
  if (m_excludeWritten.empty()) exclude.rows.emplace_back(u"除外パターン", u"なし");
  run.settings.push_back(std::move(exclude));
  CRunSetting generated{"generated", CRecordValue::MakeText(m_excludeGenerated ? u"exclude" : u"count"), {}};
  generated.rows.emplace_back(u"生成コード", m_excludeGenerated ? u"除外する" : u"カウントする");
  run.settings.push_back(std::move(generated));
  if (m_diffJob) {
    // How files moved between the sides were paired: off, or on with the
    // threshold, and whether too many files left only the same keys paired.
    const CMovePlan& plan = m_diffCount.MovePlan();
    CRunSetting moves{"moves", {}, {}};
    moves.value.kind = CRecordValue::Object;
    moves.value.keys = {"mode", "threshold", "limited"};
    moves.value.items.push_back(CRecordValue::MakeText(plan.enabled ? u"on" : u"off"));
    moves.value.items.push_back(CRecordValue::MakeNumber(plan.threshold));
    moves.value.items.push_back(CRecordValue::MakeFlag(plan.limited));
    std::u16string shown = u"しない";
    if (plan.enabled) {
      const std::string percent = std::to_string(plan.threshold);
      shown = u"類似度 " + std::u16string(percent.begin(), percent.end()) + u" % 以上";
      if (plan.limited) shown += u" (ファイルが多いため内容が同じものだけ)";
    }
    moves.rows.emplace_back(u"移動の対応付け", shown);
    run.settings.push_back(std::move(moves));
    CRunSetting details{"details", CRecordValue::MakeFlag(m_detailsRun), {}};
    details.rows.emplace_back(u"差分明細", m_detailsRun ? u"出力する" : u"出力しない");
    run.settings.push_back(std::move(details));
    CRunSetting changedOnly{"changed_only", CRecordValue::MakeFlag(m_changedOnly), {}};
    changedOnly.rows.emplace_back(u"変更のないファイル", m_changedOnly ? u"隠す" : u"表示する");
    run.settings.push_back(std::move(changedOnly));
  }
  // The user's language definitions: the file, its SHA-256 and the
  // built-in languages it replaced; null when none was read.
  CRunSetting definitions{"language_definitions", {}, {}};
  if (const CLanguageDefinitions* used = LanguageDefinitionsInUse()) {
    definitions.value.kind = CRecordValue::Object;
    CRecordValue replaced;
    replaced.kind = CRecordValue::List;
    std::u16string replacedShown;
    for (const CReplacedLanguage& language : used->replaced) {
      replaced.items.push_back(CRecordValue::MakeText(language.key));
      replacedShown += (replacedShown.empty() ? u"" : u", ") + language.key;
    }
    definitions.value.keys = {"path", "sha256", "replaced"};
    definitions.value.items = {CRecordValue::MakeText(NativeToDisplay(used->path)),
                               CRecordValue::MakeText(NativeToDisplay(used->sha256)), std::move(replaced)};
    definitions.rows.emplace_back(u"言語定義ファイル", NativeToDisplay(used->path));
    definitions.rows.emplace_back(u"言語定義の SHA-256", NativeToDisplay(used->sha256));
    definitions.rows.emplace_back(u"置き換えた組み込み言語", replacedShown.empty() ? u"なし" : replacedShown);
  } else {
    definitions.rows.emplace_back(u"言語定義ファイル", u"なし");
  }
  run.settings.push_back(std::move(definitions));
  if (!m_diffJob) {
    CRunSetting depth{"summary_depth", CRecordValue::MakeNumber(m_summaryDepth), {}};
    depth.rows.emplace_back(u"集計のフォルダーの深さ", AsciiToU16(std::to_string(m_summaryDepth)));
    run.settings.push_back(std::move(depth));
  }
  return run;
}

void CJobPipeline::ReportEnded(bool failed) {
  if (IsDiffJob()) m_view.OnDiffReportEnded(m_diffs, m_files, failed);
  else m_view.OnReportEnded(m_files, failed);
  ClearFileList();
}

std::u16string CJobPipeline::SavedText(size_t files, const std::string& path) {
  return std::u16string(JobTexts::kSaved) + u" (" + AsciiToU16(std::to_string(files)) + u" ファイル): " +
         NativeToDisplay(path);
}

void CJobPipeline::OnExcelEnd() {
  m_stage = Stage::Idle;
  const std::string saved = m_report.SavedPath();
  m_view.SetStatusText(saved.empty() ? std::u16string(JobTexts::kNotSaved)
                                     : SavedText(IsDiffJob() ? m_diffs.size() : m_files.size(), saved));
  ShowSkippedFolders();
  ReportEnded(false);
}

void CJobPipeline::OnExcelFailed() {
  m_stage = Stage::Idle;
  // The reason goes on the status line too: a failed save must say why.
  const std::string reason = m_report.FailureReason();
  std::u16string text(JobTexts::kReportFailed);
  if (!reason.empty()) text += u": " + NativeToDisplay(reason);
  m_view.SetStatusText(text);
  ShowSkippedFolders();
  ReportEnded(true);
}
