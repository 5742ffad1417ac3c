/*
 * Start() readies one counter per thread and the move plan before it hands a heap record to a
 * background thread, which then owns it. That thread compares the entries through RunOrdered(),
 * pairs moves over the finished results and, when there is a details spool, runs a second pass
 * over the pairs moved and modified. PollEvents() is asked again between these phases, and a stop
 * or quit returns before EndNormally() and the end message.
 */
#include "job/DiffCountWorker.h"

#include <atomic>
#include <memory>

#include "job/JobMessages.h"
#include "job/OrderedWork.h"

namespace {
// Set by SetPieceSizesForTesting; 0 for the sizes counting uses.
std::atomic<uint64_t> g_testWholeFileBytes{0};
std::atomic<size_t> g_testPieceBytes{0};
}  // namespace

void CDiffCountWorker::SetPieceSizesForTesting(uint64_t wholeFileBytes, size_t pieceBytes) {
  g_testWholeFileBytes = wholeFileBytes;
  g_testPieceBytes = pieceBytes;
}

// The record handed to the comparison thread, which deletes it on every way out.
struct CDiffCountWorker::DiffParam {
  CDiffFileList* entries = nullptr;
  CMessagePoster notify;
  CDiffCountWorker* owner = nullptr;
};

bool CDiffCountWorker::Start(CDiffFileList& entries, const CMessagePoster& notify,
                             const ISource* oldSource, const ISource* newSource) {
  // Counters are kept from one Start() to the next and never removed, so a lower thread count only
  // leaves some idle. Each running slot indexes this list.
  while (m_counters.size() < m_threads) {
    m_counters.push_back(std::make_unique<CDiffCounter>());
    // A stop or a quit ends even a huge pair within moments, not once it is done.
    m_counters.back()->m_stopped = [this] { return PollEvents() != Signal::None; };
  }
  for (auto& counter : m_counters) {
    counter->SetSources(oldSource, newSource);
    counter->SetExcludeGenerated(m_excludeGenerated);
    counter->SetDetails(m_details);
    // The piece size alone decides: 0 and 4096 apply both test values, while a piece size of 0
    // ignores the whole-file limit.
    if (g_testPieceBytes != 0) {
      counter->SetPieceSizes(g_testWholeFileBytes, g_testPieceBytes);
    } else {
      counter->SetPieceSizes(CStepCountInfo::kWholeFileBytes, CStepCountInfo::kPieceBytes);
    }
  }
  m_plan = PrepareMoves(entries, m_moves);
  auto* param = new DiffParam{&entries, notify, this};
  BeginThread([param] { DiffThreadProc(param); });
  return true;
}

void CDiffCountWorker::DiffThreadProc(DiffParam* p) {
  std::unique_ptr<DiffParam> param(p);  // deleted on every way out
  CDiffCountWorker& self = *param->owner;
  CDiffFileList& entries = *param->entries;
  const uint64_t n = entries.size();
  // Multiplying first keeps the fraction: of 3 entries, the first finishes at 100 * 1 / 3 = 33 and
  // the last at 100.
  auto percent = [n](uint64_t done) { return static_cast<uintptr_t>(100 * done / n); };
  auto shown = [&entries](size_t i) {
    const CDiffFile& entry = entries[i];
    return reinterpret_cast<intptr_t>(entry.m_new != nullptr ? entry.m_new : entry.m_old);
  };

  COrderedWork run;
  run.counted = [&](size_t) { param->notify.Post(WM_STEPCOUNT_PROGRESS, 0, 0); };
  run.count = entries.size();
  run.threads = self.m_threads;
  // Compare never throws: an entry that cannot be compared never stops the run.
  run.work = [&](size_t i, unsigned slot) { self.m_counters[slot]->Compare(entries[i]); };
  run.started = [&](size_t i) { param->notify.Post(WM_STEPCOUNT_FILE, percent(i), shown(i)); };
  run.finished = [&](size_t i) { param->notify.Post(WM_STEPCOUNT_PROGRESS, percent(i + 1), shown(i)); };
  run.stopped = [&self] { return self.PollEvents() != Signal::None; };
  const bool whole = RunOrdered(run);
  for (auto& counter : self.m_counters) counter->ForgetFolders();
  // A stop may arrive after the last entry was compared, so a whole run alone is not enough to go
  // on.
  if (!whole || self.PollEvents() != Signal::None) return;
  CompareLimits limits;
  limits.stopped = [&self] { return self.PollEvents() != Signal::None; };
  PairMoves(entries, self.m_plan, limits);
  if (self.PollEvents() != Signal::None) return;
  if (self.m_details != nullptr) {
    // The pairing kept no text: each pair moved and modified is read again.
    std::vector<size_t> moved;
    // Indices are gathered only after PairMoves(), which removes OLD entries and so changes
    // positions. With matches at 2 and 5, work item 1 reads entries[5].
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].m_status == DiffStatus::MovedModified) moved.push_back(i);
    }
    COrderedWork again;
    again.count = moved.size();
    again.threads = self.m_threads;
    again.work = [&](size_t i, unsigned slot) {
      self.m_counters[slot]->Details(entries[moved[i]], kMovePairWork);
    };
    again.counted = [](size_t) {};
    again.started = [](size_t) {};
    again.finished = [](size_t) {};
    again.stopped = [&self] { return self.PollEvents() != Signal::None; };
    const bool done = RunOrdered(again);
    for (auto& counter : self.m_counters) counter->ForgetFolders();
    if (!done || self.PollEvents() != Signal::None) return;
  }
  // From here on only param is used, which this thread owns; whoever receives the end message
  // finds the worker already ended.
  self.EndNormally();
  param->notify.Post(WM_STEPCOUNT_END, 0, 0);
}
