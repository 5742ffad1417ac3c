#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/FolderSource.h"
#include "platform/SourceFile.h"
#include "tests/MemorySource.h"
#include "tests/TestSupport.h"
#include "job/JobMessages.h"
#include "job/JobPipeline.h"

namespace {

// The folder source a job of the dialog or velmora-cli makes of a typed path.
std::unique_ptr<ISource> Folder(const std::string& path) {
  return std::make_unique<CFolderSource>(path);
}

// Records what the owner would show; answers prompts like a scripted user.
class RecordingHost : public IJobView, public IPrompt {
 public:
  void SetStatusText(const std::u16string& text) override { statuses.push_back(text); }
  void ShowNotFound() override {
    ++notFound;
    events.push_back("not found");
  }
  void ShowSkippedFolders(const CSkippedFolderList& folders) override {
    skipped = folders;
    events.push_back("skipped");
  }
  void OnReportEnded(const CItemFileList& files, bool failed) override {
    events.push_back("report");
    reportedRows.clear();
    for (const auto& f : files) {
      reportedRows.push_back(f->m_nativePath + " " + std::to_string(f->m_isCounted) + " " +
                             std::to_string(f->m_counts.lines) + " " +
                             std::to_string(f->m_counts.effectiveLines) + " " +
                             std::to_string(f->m_counts.commentLines));
    }
    reportedFiles = files.size();
    reportFailed = failed;
    ++reports;
  }
  void OnDiffReportEnded(const CDiffFileList& entries, const CItemFileList& newFiles,
                         bool failed) override {
    diffEntries.clear();
    for (const CDiffFile& e : entries) {
      diffEntries.push_back(e.m_relativePath + " " + std::string(DiffStatusName(e.m_status)));
    }
    OnReportEnded(newFiles, failed);
  }
  bool AskYesNo(Question question, const std::u16string&, const std::u16string&, Icon) override {
    if (question == Question::Subfolders) ++subfolderQuestions;
    asked.store(true);
    // Optionally holds the search here until the owner has signalled a stop.
    while (holdUntil != nullptr && !holdUntil->IsSet()) std::this_thread::yield();
    return question == Question::Subfolders ? subfolders : false;  // never opens a workbook
  }
  std::optional<std::string> AskSaveFile(const std::u16string&, const std::u16string&) override {
    ++saveQuestions;
    return savePath;
  }

  std::atomic<int> saveQuestions{0};
  std::vector<std::u16string> statuses;
  std::vector<std::string> events;  // the view's calls other than statuses, in order
  CSkippedFolderList skipped;
  int notFound = 0;
  int reports = 0;
  size_t reportedFiles = 0;
  bool reportFailed = false;
  bool subfolders = true;
  std::optional<std::string> savePath;  // none: the save dialog is cancelled
  std::atomic<bool> asked{false};
  std::atomic<int> subfolderQuestions{0};
  std::vector<std::string> diffEntries;  // "path status" of a comparison's report
  std::vector<std::string> reportedRows;  // "path counted lines effective comment" of a report
  CEvent* holdUntil = nullptr;
};

class PipelineTest : public ::testing::Test {
 protected:
  // Handles messages on this thread until the job is idle again.
  void RunToIdle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_pipeline.GetStage() != CJobPipeline::Stage::Idle) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the job never ended";
      if (auto m = m_queue.Take(std::chrono::milliseconds(20))) m_pipeline.HandleMessage(*m);
    }
    // Late messages of the ended job change nothing.
    while (auto m = m_queue.Take(std::chrono::milliseconds(5))) m_pipeline.HandleMessage(*m);
  }

  TempDir m_dir;
  CMessageQueue m_queue;
  RecordingHost m_host;
  CJobPipeline m_pipeline{m_host, m_queue, m_host};
};

TEST_F(PipelineTest, WholeJobShowsEveryStage) {
  for (const char* name : {"a.c", "b.c", "c.c", "d.c"}) m_dir.Write(name, "int x;\n");
  m_pipeline.StartJob(Folder(m_dir.path()));
  EXPECT_EQ(m_pipeline.GetStage(), CJobPipeline::Stage::Searching);
  RunToIdle();
  const std::string dir = m_dir.path();
  // The last job's end text is cleared first; the search's text follows once
  // its first folder is done.
  std::vector<std::u16string> expected = {u"", U16("対象ファイル検索中"), U16("カウント中 0%")};
  const char* percents[][2] = {{"0", "25"}, {"25", "50"}, {"50", "75"}, {"75", "100"}};
  const char* names[] = {"a.c", "b.c", "c.c", "d.c"};
  for (int i = 0; i < 4; ++i) {
    for (const char* p : percents[i]) {
      expected.push_back(U16("カウント中 " + std::string(p) + "% " + dir + "/" + names[i]));
    }
  }
  // Progress still queued when the worker has ended is dropped, so the
  // counting texts shown are the expected ones up to some point.
  auto statuses = m_host.statuses;
  ASSERT_GE(statuses.size(), 3u);
  EXPECT_EQ(statuses.back(), U16("保存しませんでした"));  // the save dialog was cancelled
  EXPECT_EQ(statuses[statuses.size() - 2], U16("Excelファイル作成中"));
  statuses.resize(statuses.size() - 2);
  ASSERT_LE(statuses.size(), expected.size());
  expected.resize(statuses.size());
  EXPECT_EQ(statuses, expected);
  EXPECT_EQ(m_host.reports, 1);
  EXPECT_EQ(m_host.reportedFiles, 4u);
  EXPECT_TRUE(m_pipeline.Files().empty());
  EXPECT_FALSE(m_pipeline.IsRunning());
}

TEST_F(PipelineTest, FailedSaveShowsItsReasonOnTheStatusLine) {
  m_dir.Write("a.c", "int x;\n");
  m_host.savePath = m_dir.path() + "/missing/r.xlsx";
  m_pipeline.StartJob(Folder(m_dir.path()));
  RunToIdle();
  ASSERT_EQ(m_host.reports, 1);
  EXPECT_TRUE(m_host.reportFailed);
  const std::u16string last = m_host.statuses.back();
  EXPECT_EQ(last.rfind(U16("Excelファイル作成に失敗しました: "), 0), 0u);
  EXPECT_NE(last.find(U16("No such file or directory")), std::u16string::npos);
}

TEST_F(PipelineTest, NothingFound) {
  m_dir.Write("readme.txt", "");
  m_pipeline.StartJob(Folder(m_dir.path()));
  RunToIdle();
  EXPECT_EQ(m_host.notFound, 1);
  EXPECT_EQ(m_host.statuses, (std::vector<std::u16string>{u"", U16("対象ファイル検索中"), u""}));
  EXPECT_EQ(m_host.reports, 0);
}

TEST_F(PipelineTest, FoldersThatCouldNotBeReadAreShownOnceAtTheEnd) {
  if (RerunAsNobody()) return;
  m_dir.Write("a.c", "x;\n");
  m_dir.Write("shut/b.c", "x;\n");
  m_dir.Write("zz/shut/c.c", "x;\n");
  for (const char* shut : {"/shut", "/zz/shut"}) {
    ASSERT_EQ(chmod((m_dir.path() + shut).c_str(), 0), 0);
  }
  m_pipeline.StartJob(Folder(m_dir.path()));
  RunToIdle();
  EXPECT_EQ(m_host.events, (std::vector<std::string>{"skipped", "report"}));
  ASSERT_EQ(m_host.skipped.size(), 2u);
  EXPECT_EQ(m_host.skipped[0].m_nativePath, m_dir.path() + "/shut");
  EXPECT_EQ(m_host.skipped[1].m_nativePath, m_dir.path() + "/zz/shut");
  EXPECT_EQ(m_host.skipped[1].m_error, EACCES);
  EXPECT_EQ(m_host.reportedFiles, 1u);

  // Nothing else found: the not-found box, then the folders.
  m_host.events.clear();
  ASSERT_EQ(unlink((m_dir.path() + "/a.c").c_str()), 0);
  m_pipeline.StartJob(Folder(m_dir.path()));
  RunToIdle();
  EXPECT_EQ(m_host.events, (std::vector<std::string>{"not found", "skipped"}));
  EXPECT_EQ(m_pipeline.SearchErrors().m_folderError, 0);
}

TEST_F(PipelineTest, ChosenFolderThatCannotBeReadSaysNothingFound) {
  m_pipeline.StartJob(Folder(m_dir.path() + "/missing"));
  RunToIdle();
  EXPECT_EQ(m_host.events, std::vector<std::string>{"not found"});
  EXPECT_EQ(m_pipeline.SearchErrors().m_folderError, ENOENT);
  // The next job starts afresh.
  m_dir.Write("a.c", "x;\n");
  m_pipeline.StartJob(Folder(m_dir.path()));
  RunToIdle();
  EXPECT_EQ(m_pipeline.SearchErrors().m_folderError, 0);
  EXPECT_EQ(m_host.reports, 1);
}

// A stop during the search ends the job: nothing counted is reported, and
// no "nothing found" box follows, whether or not a file had been found.
TEST_F(PipelineTest, StopDuringSearchEndsTheJob) {
  for (const bool fileFound : {true, false}) {
    SCOPED_TRACE(fileFound ? "a file found" : "nothing found yet");
    TempDir dir;
    if (fileFound) dir.Write("a.c", "x;\n");
    dir.Write("sub/b.c", "x;\n");
    m_host.asked = false;
    m_host.holdUntil = m_pipeline.m_search.m_pStopEvent.get();
    m_pipeline.StartJob(Folder(dir.path()));
    while (!m_host.asked.load()) std::this_thread::yield();
    m_pipeline.StopJob();
    EXPECT_EQ(m_pipeline.GetStage(), CJobPipeline::Stage::Idle);
    RunToIdle();
    m_host.holdUntil = nullptr;
    EXPECT_EQ(m_host.notFound, 0);
    EXPECT_EQ(m_host.reports, 0);
    EXPECT_EQ(m_host.saveQuestions, 0);
    EXPECT_EQ(m_host.statuses.back(), U16("中止しました"));
  }
}

// A stop handled just before any of the messages that move a job on (the
// search's end, the first and the last file, the counting's end) ends the
// job there: these are the moments when a worker has posted its end but
// the owner has not yet taken it.
TEST_F(PipelineTest, StopJustBeforeAnyStageChangeNeverAsksWhereToSave) {
  for (int i = 0; i < 6; ++i) m_dir.Write("d" + std::to_string(i % 2) + "/f" + std::to_string(i) + ".c", "int x;\n");
  struct Point {
    const char* name;
    uint32_t message;
    uintptr_t percent;  // for counting messages: the percent it carries
  };
  const Point points[] = {{"search end", WM_FILESEARCH_END, 0},
                          {"first file", WM_STEPCOUNT_FILE, 0},
                          {"last file", WM_STEPCOUNT_PROGRESS, 100},
                          {"counting end", WM_STEPCOUNT_END, 0}};
  for (const unsigned threads : {1u, 2u}) {
    m_pipeline.SetThreads(threads);
    for (const Point& point : points) {
      SCOPED_TRACE(std::string(point.name) + ", threads " + std::to_string(threads));
      for (int round = 0; round < 10; ++round) {
        m_pipeline.StartJob(Folder(m_dir.path()));
        bool stopped = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stopped && m_pipeline.GetStage() != CJobPipeline::Stage::Idle) {
          ASSERT_LT(std::chrono::steady_clock::now(), deadline);
          const auto m = m_queue.Take(std::chrono::milliseconds(20));
          if (!m) continue;
          if (m->message == point.message && (point.percent == 0 || m->wParam == point.percent)) {
            // The worker may well be done already: the stop still wins.
            std::this_thread::sleep_for(std::chrono::microseconds(round * 100));
            m_pipeline.StopJob();
            stopped = true;
          }
          m_pipeline.HandleMessage(*m);
        }
        ASSERT_TRUE(stopped) << "the job ended before the stop point";
        RunToIdle();
        ASSERT_FALSE(m_pipeline.IsRunning());
        EXPECT_EQ(m_host.saveQuestions, 0);
        EXPECT_EQ(m_host.reports, 0);
        EXPECT_EQ(m_host.statuses.back(), U16("中止しました"));
      }
    }
  }
}

// Holds the first read until the owner has signalled the counting worker.
CEvent* g_release = nullptr;
std::atomic<bool> g_reading{false};
ssize_t HeldRead(int fd, void* buffer, size_t n) {
  g_reading.store(true);
  while (g_release != nullptr && !g_release->IsSet()) std::this_thread::yield();
  return ::read(fd, buffer, n);
}

class PipelineCountingTest : public PipelineTest {
 protected:
  void StartAndHoldCounting(CEvent* release) {
    for (const char* name : {"a.c", "b.c", "c.c"}) m_dir.Write(name, "x;\n");
    g_release = release;
    g_reading = false;
    CSourceFile::SetReadFunction(&HeldRead);
    m_pipeline.StartJob(Folder(m_dir.path()));
    // Counting begins with the search; a stop counts as one during counting
    // once the search's end has been handled.
    while (!g_reading.load() || m_pipeline.GetStage() != CJobPipeline::Stage::Counting) {
      if (auto m = m_queue.Take(std::chrono::milliseconds(5))) m_pipeline.HandleMessage(*m);
    }
  }
  void TearDown() override {
    CSourceFile::SetReadFunction(nullptr);
    g_release = nullptr;
    PipelineTest::TearDown();
  }
};

// With one counting thread or two: the files in hand (every read waits for
// the stop) finish, no other file is begun.
class PipelineStopTest : public PipelineCountingTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(PipelineStopTest, StopDuringCountingMakesNoReport) {
  const unsigned threads = GetParam();
  m_pipeline.SetThreads(threads);
  StartAndHoldCounting(m_pipeline.m_count.m_pStopEvent.get());
  m_pipeline.StopJob();
  EXPECT_EQ(m_host.statuses.back(), U16("中止しました"));
  EXPECT_FALSE(m_pipeline.IsRunning());
  RunToIdle();
  EXPECT_EQ(m_host.reports, 0);
  EXPECT_EQ(m_host.statuses.back(), U16("中止しました"));  // queued progress was ignored
  EXPECT_EQ(m_pipeline.Files().size(), 3u);  // kept until the next start
  EXPECT_EQ(m_pipeline.Files()[0]->m_isCounted, 1);
  if (threads == 1) {
    EXPECT_EQ(m_pipeline.Files()[1]->m_isCounted, 0);
  }
  EXPECT_EQ(m_pipeline.Files()[2]->m_isCounted, 0);  // never in hand

  // The next job starts from an empty list and runs through.
  CSourceFile::SetReadFunction(nullptr);
  m_pipeline.StartJob(Folder(m_dir.path()));
  RunToIdle();
  EXPECT_EQ(m_host.reports, 1);
  EXPECT_EQ(m_host.reportedFiles, 3u);
}

INSTANTIATE_TEST_SUITE_P(Threads, PipelineStopTest, ::testing::Values(1u, 2u));

TEST_F(PipelineCountingTest, CloseDuringCountingEndsSilently) {
  StartAndHoldCounting(m_pipeline.m_count.m_pQuitEvent.get());
  const size_t shown = m_host.statuses.size();
  m_pipeline.CloseJob();
  EXPECT_FALSE(m_pipeline.IsRunning());
  RunToIdle();
  EXPECT_EQ(m_host.statuses.size(), shown);
  EXPECT_EQ(m_host.reports, 0);
}

// Starts and stops jobs at random moments: run under ThreadSanitizer, this
// checks that thread objects are released exactly once and never waited on
// after being freed.
TEST_F(PipelineTest, StartAndStopAtRandomMoments) {
  for (int i = 0; i < 40; ++i) m_dir.Write("d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".c", "int x;\n");
  std::mt19937 rng(2026);
  for (int round = 0; round < 150; ++round) {
    m_pipeline.StartJob(Folder(m_dir.path()));
    // Up to 60 messages handled, each waited for or not, then a pause of up
    // to a millisecond: the stop comes between messages as well as at them.
    const int handled = static_cast<int>(rng() % 60);
    for (int k = 0; k < handled; ++k) {
      if (auto m = m_queue.Take(std::chrono::milliseconds(rng() % 2))) m_pipeline.HandleMessage(*m);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 1000));
    if (rng() % 3 == 0) m_pipeline.CloseJob();
    else m_pipeline.StopJob();
    RunToIdle();
    ASSERT_FALSE(m_pipeline.IsRunning());
  }
}

// Counting with the search still running, on one thread or several, gives
// the same records in the same order (the messages: CountWorkerTest).
TEST_F(PipelineTest, ThreadsGiveTheSameRecords) {
  for (int i = 0; i < 150; ++i) {
    std::string text;
    for (int k = 0; k < i % 7; ++k) text += k % 2 ? "// note\n" : "int x;\n";
    m_dir.Write("d" + std::to_string(i % 5) + "/e" + std::to_string(i % 3) + "/f" + std::to_string(i) +
                    (i % 4 ? ".c" : ".vb"),
                text);
  }
  m_dir.Write("d1/bin.c", std::string("\x01\x00", 2));
  std::vector<std::vector<std::string>> rows;
  for (const unsigned threads : {1u, 2u, 5u}) {
    m_pipeline.SetThreads(threads);
    m_pipeline.StartJob(Folder(m_dir.path()));
    RunToIdle();
    rows.push_back(m_host.reportedRows);
  }
  ASSERT_EQ(rows[0].size(), 151u);
  EXPECT_EQ(rows[1], rows[0]);
  EXPECT_EQ(rows[2], rows[0]);
}

// A comparison job: NEW searched, then OLD with the same answer, entries
// compared, and the comparison workbook written.
TEST_F(PipelineTest, ComparisonJobAsksOnceAndReportsTheEntries) {
  m_dir.Write("old/a.c", "int a;\n");
  m_dir.Write("old/sub/gone.c", "int g;\n");
  m_dir.Write("new/a.c", "int a;\nint b;\n");
  m_dir.Write("new/sub/b.c", "int b;\n");
  m_host.savePath = m_dir.path() + "/diff.xlsx";
  m_pipeline.StartDiffJob(Folder(m_dir.path() + "/new"), Folder(m_dir.path() + "/old"));
  EXPECT_TRUE(m_pipeline.IsDiffJob());
  RunToIdle();
  EXPECT_EQ(m_host.subfolderQuestions.load(), 1);
  EXPECT_EQ(m_host.diffEntries,
            (std::vector<std::string>{"a.c modified", "sub/b.c added", "sub/gone.c deleted"}));
  EXPECT_EQ(m_host.reports, 1);
  EXPECT_FALSE(m_host.reportFailed);
  EXPECT_EQ(m_host.reportedFiles, 2u);  // NEW's list
  EXPECT_EQ(access(m_host.savePath->c_str(), R_OK), 0);
  EXPECT_EQ(m_host.notFound, 0);
  // The sheets' progress shows up to its end; the status line then keeps
  // where the workbook was saved and how many entries it holds.
  const auto& shown = m_host.statuses;
  EXPECT_NE(std::find(shown.begin(), shown.end(), U16("Excelファイル作成中 100%")), shown.end());
  EXPECT_EQ(shown.back(), U16("保存しました (3 ファイル): " + *m_host.savePath));

  // "No" holds for both trees.
  m_host.subfolders = false;
  m_host.subfolderQuestions = 0;
  m_pipeline.StartDiffJob(Folder(m_dir.path() + "/new"), Folder(m_dir.path() + "/old"));
  RunToIdle();
  EXPECT_EQ(m_host.subfolderQuestions.load(), 1);
  EXPECT_EQ(m_host.diffEntries, (std::vector<std::string>{"a.c modified"}));

  // The plain job after a comparison.
  m_pipeline.StartJob(Folder(m_dir.path() + "/new"));
  EXPECT_FALSE(m_pipeline.IsDiffJob());
  m_host.diffEntries.clear();
  RunToIdle();
  EXPECT_TRUE(m_host.diffEntries.empty());
  EXPECT_EQ(m_host.reports, 3);
}

// The languages set before a start hold for that job's searches, both of a
// comparison's, and for the jobs after it until set again.
TEST_F(PipelineTest, LanguagesSetBeforeAStartHoldForEverySearch) {
  for (const char* side : {"old", "new"}) {
    for (const char* name : {"a.c", "b.vb", "c.sql"}) m_dir.Write(std::string(side) + "/" + name, "x\n");
  }
  m_dir.Write("new/d.vb", "y\n");
  CLanguageSelection vbAndSql;
  vbAndSql.Add(u"vb");
  vbAndSql.Add(u"sql");
  m_pipeline.SetLanguages(vbAndSql);
  m_pipeline.StartDiffJob(Folder(m_dir.path() + "/new"), Folder(m_dir.path() + "/old"));
  RunToIdle();
  EXPECT_EQ(m_host.diffEntries,
            (std::vector<std::string>{"b.vb unchanged", "c.sql unchanged", "d.vb added"}));
  m_pipeline.StartJob(Folder(m_dir.path() + "/new"));
  RunToIdle();
  EXPECT_EQ(m_host.reportedFiles, 3u);
  m_pipeline.SetLanguages(CLanguageSelection::AtStart());
  m_pipeline.StartJob(Folder(m_dir.path() + "/new"));
  RunToIdle();
  EXPECT_EQ(m_host.reportedFiles, 4u);
}

TEST_F(PipelineTest, ComparisonWithAMissingSideIsNotCompared) {
  m_dir.Write("new/a.c", "int a;\n");
  m_pipeline.StartDiffJob(Folder(m_dir.path() + "/new"), Folder(m_dir.path() + "/missing"));
  RunToIdle();
  EXPECT_EQ(m_host.notFound, 1);
  EXPECT_EQ(m_host.reports, 0);
  EXPECT_EQ(m_pipeline.SearchErrors().m_folderError, 0);
  EXPECT_EQ(m_pipeline.OldSearchErrors().m_folderError, ENOENT);

  m_pipeline.StartDiffJob(Folder(m_dir.path() + "/missing"), Folder(m_dir.path() + "/new"));
  RunToIdle();
  EXPECT_EQ(m_host.notFound, 2);
  EXPECT_EQ(m_pipeline.SearchErrors().m_folderError, ENOENT);
  EXPECT_EQ(m_host.reports, 0);
}

// A comparison with an empty path (an unset variable) is refused as a
// missing folder, never run as a plain count of the other one.
TEST_F(PipelineTest, ComparisonWithAnEmptyPathEndsWithoutAReport) {
  m_dir.Write("new/a.c", "int a;\n");
  m_host.savePath = m_dir.path() + "/diff.xlsx";
  const std::string tree = m_dir.path() + "/new";
  for (const auto& [newRoot, oldRoot] : {std::pair{tree, std::string()}, std::pair{std::string(), tree}}) {
    m_pipeline.StartDiffJob(Folder(newRoot), Folder(oldRoot));
    EXPECT_TRUE(m_pipeline.IsDiffJob());
    RunToIdle();
    EXPECT_EQ(m_pipeline.SearchErrors().m_folderError, newRoot.empty() ? ENOENT : 0);
    EXPECT_EQ(m_pipeline.OldSearchErrors().m_folderError, oldRoot.empty() ? ENOENT : 0);
  }
  EXPECT_EQ(m_host.notFound, 2);
  EXPECT_EQ(m_host.reports, 0);
  EXPECT_EQ(m_host.subfolderQuestions.load(), 0);  // neither side searched
  EXPECT_NE(access(m_host.savePath->c_str(), F_OK), 0);
}

// A stop during either search compares nothing: half a tree would show
// files as deleted that are not.
TEST_F(PipelineTest, StopDuringAComparisonSearchMakesNoReport) {
  m_dir.Write("old/a.c", "int a;\n");
  m_dir.Write("old/sub/b.c", "int b;\n");
  m_dir.Write("new/a.c", "int a;\n");
  for (const bool holdOld : {false, true}) {
    SCOPED_TRACE(holdOld ? "OLD" : "NEW");
    if (!holdOld) m_dir.Write("new/sub/b.c", "int b;\n");
    else std::filesystem::remove_all(m_dir.path() + "/new/sub");  // OLD asks the question
    m_host.asked = false;
    m_host.holdUntil = m_pipeline.m_search.m_pStopEvent.get();
    m_pipeline.StartDiffJob(Folder(m_dir.path() + "/new"), Folder(m_dir.path() + "/old"));
    while (!m_host.asked.load()) {
      if (auto m = m_queue.Take(std::chrono::milliseconds(5))) m_pipeline.HandleMessage(*m);
    }
    m_pipeline.StopJob();
    RunToIdle();
    m_host.holdUntil = nullptr;
    EXPECT_EQ(m_host.reports, 0);
    EXPECT_EQ(m_host.notFound, 0);
    EXPECT_EQ(m_host.statuses.back(), U16("中止しました"));
    EXPECT_FALSE(m_pipeline.IsRunning());
  }
}

// Comparison jobs started and stopped at random moments (ThreadSanitizer).
TEST_F(PipelineTest, ComparisonsStartedAndStoppedAtRandomMoments) {
  for (int i = 0; i < 30; ++i) {
    const std::string name = "d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".c";
    m_dir.Write("old/" + name, "int x;\n");
    if (i % 5 != 0) m_dir.Write("new/" + name, i % 2 ? "int x;\n" : "int y;\n");
  }
  std::mt19937 rng(11);
  for (int round = 0; round < 80; ++round) {
    m_pipeline.StartDiffJob(Folder(m_dir.path() + "/new"), Folder(m_dir.path() + "/old"));
    const int handled = static_cast<int>(rng() % 80);
    for (int k = 0; k < handled; ++k) {
      if (auto m = m_queue.Take(std::chrono::milliseconds(rng() % 2))) m_pipeline.HandleMessage(*m);
    }
    if (rng() % 3 == 0) m_pipeline.CloseJob();
    else m_pipeline.StopJob();
    RunToIdle();
    ASSERT_FALSE(m_pipeline.IsRunning());
  }
}

}  // namespace

// A job reads only what its sources give: nothing of these trees is on disk.
// A plain count takes the source's entries in its order and counts their
// bytes; a comparison pairs two sources' entries, compares their readers'
// bytes where a side cannot be counted, and sets apart what lies below a
// folder the other side could not read.
TEST_F(PipelineTest, JobsReadOnlyWhatTheirSourcesGive) {
  auto tree = std::make_unique<CMemorySource>("mem:new");
  tree->Add("a.c", "int a;\n// note\n\nint b;\n");
  tree->Add("sub/b.c", std::nullopt);  // cannot be read
  tree->Add("z.txt", "not a target\n");
  m_pipeline.StartJob(std::move(tree));
  RunToIdle();
  EXPECT_EQ(m_host.reportedRows,
            (std::vector<std::string>{"mem:new/a.c 1 4 2 1", "mem:new/sub/b.c 0 0 0 0"}));

  auto newTree = std::make_unique<CMemorySource>("mem:new");
  auto oldTree = std::make_unique<CMemorySource>("mem:old");
  for (CMemorySource* side : {newTree.get(), oldTree.get()}) {
    side->Add("same.c", "int s;\n");
    side->Add("binary.c", std::string("\0\1\2binary", 9));  // not counted on either side
  }
  newTree->Add("edited.c", "int a;\nint c;\n");
  oldTree->Add("edited.c", "int a;\nint b;\n");
  newTree->Add("bin2.c", std::string("\0\1\3binary", 9));
  oldTree->Add("bin2.c", std::string("\0\1\2binary", 9));
  newTree->Add("locked/n.c", "int n;\n");
  oldTree->Unreadable("locked");
  oldTree->Add("gone.c", "int g;\n");
  m_host.savePath = m_dir.path() + "/diff.xlsx";
  m_pipeline.StartDiffJob(std::move(newTree), std::move(oldTree));
  RunToIdle();
  EXPECT_EQ(m_host.diffEntries,
            (std::vector<std::string>{"bin2.c modified", "binary.c unchanged", "edited.c modified",
                                      "locked/n.c not_compared", "same.c unchanged",
                                      "gone.c deleted"}));
}
