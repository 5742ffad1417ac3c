// The counting worker: counts every record of the found-file list with one
// CStepCountInfo on a thread of its own, in found order, posting
// WM_STEPCOUNT_FILE before and WM_STEPCOUNT_PROGRESS after each file and
// WM_STEPCOUNT_END at the end. A stop lets the file in hand finish; a quit
// ends without another message.
#pragma once

#include "engine/ItemFile.h"
#include "engine/StepCountInfo.h"
#include "job/MessageQueue.h"
#include "job/Worker.h"

class CStepCountWorker : public CWorkerBase {
 public:
  // Starts counting every record of `files`. The list must not change until
  // WM_STEPCOUNT_END. Always returns true.
  bool Start(CItemFileList& files, const CMessagePoster& notify);

  CStepCountInfo m_counter;  // used by the worker's thread only while it runs

 private:
  struct CountParam;
  static void CountThreadProc(CountParam* param);
};
