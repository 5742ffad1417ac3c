#include "job/StepCountWorker.h"

#include <memory>

#include "job/JobMessages.h"
#include "job/OrderedWork.h"

// The record handed to the counting thread, which deletes it on every way out.
struct CStepCountWorker::CountParam {
  CItemFileList* files = nullptr;
  CMessagePoster notify;
  CStepCountWorker* owner = nullptr;
};

bool CStepCountWorker::Start(CItemFileList& files, const CMessagePoster& notify) {
  while (m_counters.size() < m_threads) m_counters.push_back(std::make_unique<CStepCountInfo>());
  auto* param = new CountParam{&files, notify, this};
  BeginThread([param] { CountThreadProc(param); });
  return true;
}

void CStepCountWorker::CountThreadProc(CountParam* p) {
  std::unique_ptr<CountParam> param(p);  // deleted on every way out
  CStepCountWorker& self = *param->owner;
  const CItemFileList& files = *param->files;
  const uint64_t n = files.size();
  // Percentages are whole quotients; 64-bit so that no list can overflow them.
  auto percent = [n](uint64_t done) { return static_cast<uintptr_t>(100 * done / n); };

  param->notify.Post(WM_STEPCOUNT_PROGRESS, 0, 0);
  COrderedWork run;
  run.count = files.size();
  run.threads = self.m_threads;
  run.work = [&](size_t i, unsigned slot) {
    CItemFile* record = files[i].get();
    CStepCountInfo& counter = *self.m_counters[slot];
    counter.PrepareFile(record);
    record->m_isCounted = 0;
    counter.CountInto(record);
  };
  run.started = [&](size_t i) {
    param->notify.Post(WM_STEPCOUNT_FILE, percent(i), reinterpret_cast<intptr_t>(files[i].get()));
  };
  run.finished = [&](size_t i) {
    param->notify.Post(WM_STEPCOUNT_PROGRESS, percent(i + 1), reinterpret_cast<intptr_t>(files[i].get()));
  };
  run.stopped = [&self] { return self.PollEvents() != Signal::None; };
  const bool whole = RunOrdered(run);
  for (auto& counter : self.m_counters) counter->m_textLines.RemoveAll();
  if (!whole || self.PollEvents() != Signal::None) return;
  self.EndNormally();
  param->notify.Post(WM_STEPCOUNT_END, 0, 0);
}
