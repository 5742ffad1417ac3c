#include "job/StepCountWorker.h"

#include <memory>

#include "job/JobMessages.h"

// The record handed to the counting thread, which deletes it on every way out.
struct CStepCountWorker::CountParam {
  CItemFileList* files = nullptr;
  CMessagePoster notify;
  CStepCountWorker* owner = nullptr;
};

bool CStepCountWorker::Start(CItemFileList& files, const CMessagePoster& notify) {
  auto* param = new CountParam{&files, notify, this};
  BeginThread([param] { CountThreadProc(param); });
  return true;
}

void CStepCountWorker::CountThreadProc(CountParam* p) {
  std::unique_ptr<CountParam> param(p);  // deleted on every way out
  CStepCountWorker& self = *param->owner;
  CStepCountInfo& counter = self.m_counter;
  const CItemFileList& files = *param->files;
  const uint64_t n = files.size();
  // Percentages are whole quotients; 64-bit so that no list can overflow them.
  auto percent = [n](uint64_t done) { return static_cast<uintptr_t>(100 * done / n); };
  // Returns true when the worker must end: after a stop its line buffer is emptied.
  auto signalled = [&self, &counter] {
    switch (self.PollEvents()) {
      case Signal::Stop: counter.m_textLines.RemoveAll(); return true;
      case Signal::Quit: return true;
      case Signal::None: return false;
    }
    return false;
  };

  param->notify.Post(WM_STEPCOUNT_PROGRESS, 0, 0);
  for (uint64_t i = 0; i < n; ++i) {
    CItemFile* record = files[i].get();
    counter.PrepareFile(record);
    record->m_isCounted = 0;
    param->notify.Post(WM_STEPCOUNT_FILE, percent(i), reinterpret_cast<intptr_t>(record));
    if (signalled()) return;
    counter.CountInto(record);
    param->notify.Post(WM_STEPCOUNT_PROGRESS, percent(i + 1), reinterpret_cast<intptr_t>(record));
  }
  if (signalled()) return;
  self.EndNormally();
  counter.m_textLines.RemoveAll();
  param->notify.Post(WM_STEPCOUNT_END, 0, 0);
}
