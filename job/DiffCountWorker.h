// The comparison worker: counts and compares every entry of a comparison
// (diff/) with one CDiffCounter on a thread of its own, in list order,
// posting the same messages as the counting worker: WM_STEPCOUNT_FILE before
// and WM_STEPCOUNT_PROGRESS after each entry, with the record of NEW's file
// (OLD's for a file only in OLD), and WM_STEPCOUNT_END at the end. A stop
// lets the entry in hand finish; a quit ends without another message.
#pragma once

#include "diff/DiffCounter.h"
#include "job/MessageQueue.h"
#include "job/Worker.h"

class CDiffCountWorker : public CWorkerBase {
 public:
  // Starts comparing every entry of `entries`. The list and the found-file
  // lists it points into must not change until WM_STEPCOUNT_END. Always
  // returns true.
  bool Start(CDiffFileList& entries, const CMessagePoster& notify);

  CDiffCounter m_counter;  // used by the worker's thread only while it runs

 private:
  struct DiffParam;
  static void DiffThreadProc(DiffParam* param);
};
