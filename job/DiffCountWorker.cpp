#include "job/DiffCountWorker.h"

#include <memory>

#include "job/JobMessages.h"

// The record handed to the comparison thread, which deletes it on every way out.
struct CDiffCountWorker::DiffParam {
  CDiffFileList* entries = nullptr;
  CMessagePoster notify;
  CDiffCountWorker* owner = nullptr;
};

bool CDiffCountWorker::Start(CDiffFileList& entries, const CMessagePoster& notify) {
  auto* param = new DiffParam{&entries, notify, this};
  BeginThread([param] { DiffThreadProc(param); });
  return true;
}

void CDiffCountWorker::DiffThreadProc(DiffParam* p) {
  std::unique_ptr<DiffParam> param(p);  // deleted on every way out
  CDiffCountWorker& self = *param->owner;
  CDiffFileList& entries = *param->entries;
  const uint64_t n = entries.size();
  auto percent = [n](uint64_t done) { return static_cast<uintptr_t>(100 * done / n); };
  auto signalled = [&self] { return self.PollEvents() != Signal::None; };

  param->notify.Post(WM_STEPCOUNT_PROGRESS, 0, 0);
  for (uint64_t i = 0; i < n; ++i) {
    CDiffFile& entry = entries[i];
    const CItemFile* shown = entry.m_new != nullptr ? entry.m_new : entry.m_old;
    param->notify.Post(WM_STEPCOUNT_FILE, percent(i), reinterpret_cast<intptr_t>(shown));
    if (signalled()) return;
    self.m_counter.Compare(entry);  // never throws: a file that cannot be compared never stops the run
    param->notify.Post(WM_STEPCOUNT_PROGRESS, percent(i + 1), reinterpret_cast<intptr_t>(shown));
  }
  if (signalled()) return;
  self.EndNormally();
  param->notify.Post(WM_STEPCOUNT_END, 0, 0);
}
