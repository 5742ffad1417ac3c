#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "job/JobMessages.h"
#include "job/StepCountWorker.h"
#include "platform/SourceFile.h"
#include "tests/TestSupport.h"

namespace {

class CountWorkerTest : public ::testing::Test {
 protected:
  void MakeFiles(int n) {
    m_files.clear();
    for (int i = 0; i < n; ++i) {
      m_files.push_back(std::make_unique<CItemFile>(m_dir.Write("f" + std::to_string(i) + ".c", "x;\n")));
    }
  }

  // Counts m_files, fed all at once as a search that has ended feeds them,
  // to the worker's end and returns (message, percent, record index) triples.
  struct Seen {
    uint32_t message;
    uintptr_t percent;
    int record;  // -1 for null
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> Run() {
    m_feed.Reset();
    for (const auto& f : m_files) {
      CItemFile* record = f.get();
      m_feed.Add(&record, 1);
    }
    m_feed.Close();
    m_count.Start(m_feed, CMessagePoster(&m_queue, 1));
    m_count.WaitUntilEnded();
    return Collect();
  }
  // The messages posted so far, as triples.
  std::vector<Seen> Collect() {
    std::vector<Seen> seen;
    for (const WorkerMessage& m : m_queue.TakeAll()) {
      int record = -1;
      for (size_t i = 0; i < m_files.size(); ++i) {
        if (reinterpret_cast<intptr_t>(m_files[i].get()) == m.lParam) record = static_cast<int>(i);
      }
      seen.push_back({m.message, m.wParam, record});
    }
    return seen;
  }

  TempDir m_dir;
  CMessageQueue m_queue;
  CItemFileList m_files;
  CFoundFeed m_feed;
  CStepCountWorker m_count;
};

constexpr uint32_t kFile = WM_STEPCOUNT_FILE, kProgress = WM_STEPCOUNT_PROGRESS, kEnd = WM_STEPCOUNT_END;

TEST_F(CountWorkerTest, ThreeRecords) {
  MakeFiles(3);
  EXPECT_EQ(Run(), (std::vector<Seen>{{kProgress, 0, -1},
                                      {kFile, 0, 0}, {kProgress, 33, 0},
                                      {kFile, 33, 1}, {kProgress, 66, 1},
                                      {kFile, 66, 2}, {kProgress, 100, 2},
                                      {kEnd, 0, -1}}));
  for (const auto& f : m_files) EXPECT_EQ(f->m_isCounted, 1);
  EXPECT_FALSE(m_count.IsRunning());
}

// Records fed while the search runs, counted on several threads: the same
// messages in the same order as one thread over the finished list.
TEST_F(CountWorkerTest, FedRecordsOnSeveralThreadsGiveTheSameMessages) {
  MakeFiles(40);
  const std::vector<Seen> single = Run();
  for (const unsigned threads : {1u, 3u}) {
    for (auto& f : m_files) f->m_isCounted = 0;
    CFoundFeed feed;
    m_count.SetThreads(threads);
    m_count.Start(feed, CMessagePoster(&m_queue, 1));
    // The records arrive in three lots, the worker already running.
    for (size_t lot = 0; lot < 3; ++lot) {
      std::vector<CItemFile*> records;
      for (size_t i = lot * 15; i < std::min<size_t>(40, lot * 15 + 15); ++i) records.push_back(m_files[i].get());
      feed.Add(records.data(), records.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    feed.Close();
    m_count.WaitUntilEnded();
    EXPECT_EQ(Collect(), single) << threads << " threads";
    for (const auto& f : m_files) EXPECT_EQ(f->m_isCounted, 1);
  }
}

// The first read waits until every other file has been read: one slow file
// holds back what is told, not the counting of the others.
std::atomic<int> g_readsDone{0};
int g_readsWanted = 0;
std::atomic<bool> g_othersReadFirst{false};
ssize_t FirstReadWaitsForTheOthers(int fd, void* buffer, size_t n) {
  static std::atomic<bool> first{true};
  if (first.exchange(false)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_readsDone.load() < g_readsWanted && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_othersReadFirst = g_readsDone.load() >= g_readsWanted;
  }
  const ssize_t got = ::read(fd, buffer, n);
  ++g_readsDone;
  return got;
}

TEST_F(CountWorkerTest, OneSlowFileDoesNotHoldUpTheOthers) {
  MakeFiles(30);
  const std::vector<Seen> single = Run();
  for (auto& f : m_files) f->m_isCounted = 0;
  g_readsDone = 0;
  g_readsWanted = 29;
  CSourceFile::SetReadFunction(&FirstReadWaitsForTheOthers);
  m_count.SetThreads(2);
  const std::vector<Seen> seen = Run();
  CSourceFile::SetReadFunction(nullptr);
  EXPECT_TRUE(g_othersReadFirst.load());  // else the others waited for the slow one
  EXPECT_EQ(seen, single);
}

TEST_F(CountWorkerTest, SevenRecordPercentages) {
  MakeFiles(7);
  std::vector<uintptr_t> after;
  for (const Seen& s : Run()) {
    if (s.message == kProgress && s.record >= 0) after.push_back(s.percent);
  }
  EXPECT_EQ(after, (std::vector<uintptr_t>{14, 28, 42, 57, 71, 85, 100}));
}

TEST_F(CountWorkerTest, EmptyList) {
  MakeFiles(0);
  EXPECT_EQ(Run(), (std::vector<Seen>{{kProgress, 0, -1}, {kEnd, 0, -1}}));
}

TEST_F(CountWorkerTest, FailedRecordStillGetsBothMessages) {
  MakeFiles(2);
  m_files.insert(m_files.begin() + 1, std::make_unique<CItemFile>(m_dir.path() + "/gone.c"));
  const auto seen = Run();
  EXPECT_EQ(seen[3], (Seen{kFile, 33, 1}));
  EXPECT_EQ(seen[4], (Seen{kProgress, 66, 1}));
  EXPECT_EQ(seen.back(), (Seen{kEnd, 0, -1}));
  EXPECT_EQ(m_files[1]->m_isCounted, 0);
  EXPECT_EQ(m_files[1]->m_notCounted, NotCountedReason::Gone);
  EXPECT_EQ(m_files[2]->m_isCounted, 1);
}

// Sets the stop event while the second file is being read.
CEvent* g_stopDuringSecondRead = nullptr;
int g_reads = 0;
ssize_t ReadAndStopOnSecondFile(int fd, void* buffer, size_t n) {
  if (++g_reads == 2) g_stopDuringSecondRead->SetEvent();
  return ::read(fd, buffer, n);
}

TEST_F(CountWorkerTest, StopTakesEffectAfterTheFileInHand) {
  MakeFiles(3);
  g_stopDuringSecondRead = m_count.m_pStopEvent.get();
  g_reads = 0;
  CSourceFile::SetReadFunction(&ReadAndStopOnSecondFile);
  const auto seen = Run();
  CSourceFile::SetReadFunction(nullptr);
  // How far the telling got depends on when it saw the stop; it never ends.
  const std::vector<Seen> whole{{kProgress, 0, -1},
                                {kFile, 0, 0}, {kProgress, 33, 0},
                                {kFile, 33, 1}, {kProgress, 66, 1},
                                {kFile, 66, 2}, {kProgress, 100, 2},
                                {kEnd, 0, -1}};
  ASSERT_LT(seen.size(), whole.size());
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), whole.begin()));
  EXPECT_EQ(m_files[1]->m_isCounted, 1);
  EXPECT_EQ(m_files[2]->m_isCounted, 0);
  EXPECT_FALSE(m_count.IsRunning());
}

// A stop while a large file is counted in pieces gives the file up at the
// next piece, instead of reading it to its end (twice: detection, counting).
TEST_F(CountWorkerTest, StopGivesUpALargeFileBetweenPieces) {
  std::string text;
  for (uint64_t i = 0; text.size() <= CStepCountInfo::kWholeFileBytes + (4u << 20); ++i) text += "int a;\n";
  m_files.clear();
  m_files.push_back(std::make_unique<CItemFile>(m_dir.Write("large.c", text)));
  g_stopDuringSecondRead = m_count.m_pStopEvent.get();
  g_reads = 0;
  CSourceFile::SetReadFunction(&ReadAndStopOnSecondFile);
  Run();
  CSourceFile::SetReadFunction(nullptr);
  EXPECT_EQ(m_files[0]->m_isCounted, 0);
  EXPECT_LT(g_reads, 8) << "pieces of 1 MiB: about 40 reads for the whole file";
}

// A quit while the search still runs ends the worker at once, without a
// message, and nothing fed later is counted.
TEST_F(CountWorkerTest, QuitBeforeTheSearchEndsCountsNothing) {
  MakeFiles(2);
  CFoundFeed feed;
  m_count.Start(feed, CMessagePoster(&m_queue, 1));
  m_count.m_pQuitEvent->SetEvent();
  m_count.WaitUntilEnded();
  for (const auto& f : m_files) {
    CItemFile* record = f.get();
    feed.Add(&record, 1);
  }
  feed.Close();
  EXPECT_TRUE(Collect().empty());
  EXPECT_EQ(m_files[0]->m_isCounted, 0);
}

}  // namespace
