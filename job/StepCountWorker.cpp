#include "job/StepCountWorker.h"

#include <memory>

#include "job/JobMessages.h"
#include "job/OrderedWork.h"

// The record handed to the counting thread, which deletes it on every way out.
struct CStepCountWorker::CountParam {
  CFoundFeed* feed = nullptr;
  CMessagePoster notify;
  CStepCountWorker* owner = nullptr;
};

void CStepCountWorker::PrepareCounters(const ISource* source) {
  while (m_counters.size() < m_threads) m_counters.push_back(std::make_unique<CStepCountInfo>());
  for (auto& counter : m_counters) {
    counter->SetSource(source);
    counter->SetExcludeGenerated(m_excludeGenerated);
  }
}

bool CStepCountWorker::Start(CFoundFeed& feed, const CMessagePoster& notify,
                             const ISource* source) {
  PrepareCounters(source);
  const bool unpacking = source != nullptr && source->ListingDecompresses();
  m_runThreads = unpacking && m_threads > 1 ? m_threads - 1 : m_threads;
  auto* param = new CountParam{&feed, notify, this};
  BeginThread([param] { CountThreadProc(param); });
  return true;
}

void CStepCountWorker::CountThreadProc(CountParam* p) {
  std::unique_ptr<CountParam> param(p);  // deleted on every way out
  CStepCountWorker& self = *param->owner;
  CFoundFeed& feed = *param->feed;
  auto record = [&](size_t i) { return feed.Record(i); };
  uint64_t n = 0;
  // Percentages are whole quotients; 64-bit so that no list can overflow them.
  auto percent = [&n](uint64_t done) { return static_cast<uintptr_t>(100 * done / n); };

  COrderedWork run;
  run.list = &feed;
  run.threads = self.m_runThreads;
  run.work = [&](size_t i, unsigned slot) {
    CItemFile* item = record(i);
    CStepCountInfo& counter = *self.m_counters[slot];
    counter.PrepareFile(item);
    item->m_isCounted = 0;
    counter.CountInto(item);
  };
  run.counted = [&](size_t count) {
    n = count;
    param->notify.Post(WM_STEPCOUNT_PROGRESS, 0, 0);
  };
  run.started = [&](size_t i) {
    param->notify.Post(WM_STEPCOUNT_FILE, percent(i), reinterpret_cast<intptr_t>(record(i)));
  };
  run.finished = [&](size_t i) {
    param->notify.Post(WM_STEPCOUNT_PROGRESS, percent(i + 1), reinterpret_cast<intptr_t>(record(i)));
  };
  run.stopped = [&self] { return self.PollEvents() != Signal::None; };
  // A file counted in pieces (a large one) is given up between two pieces
  // once the job is stopped, instead of being read to its end.
  for (auto& counter : self.m_counters) counter->SetStopProbe(&run.stopped);
  const bool whole = RunOrdered(run);
  for (auto& counter : self.m_counters) {
    counter->SetStopProbe(nullptr);
    counter->m_textLines.RemoveAll();
    counter->ForgetFolder();
  }
  if (!whole || self.PollEvents() != Signal::None) return;
  self.EndNormally();
  param->notify.Post(WM_STEPCOUNT_END, 0, 0);
}
