// The counting worker: counts every record the search hands it (CFoundFeed)
// on a thread of its own, with SetThreads() counting threads under it (one: the
// worker's thread counts alone), and posts, strictly in found order,
// WM_STEPCOUNT_FILE when a record is next to be told and WM_STEPCOUNT_PROGRESS
// once it is counted, then WM_STEPCOUNT_END. A stop lets the files in hand
// finish and tells nothing more; a quit ends without another message.
#pragma once

#include <memory>
#include <vector>

#include "engine/ItemFile.h"
#include "engine/StepCountInfo.h"
#include "job/FoundFeed.h"
#include "job/MessageQueue.h"
#include "job/Worker.h"
#include "platform/Source.h"

class CStepCountWorker : public CWorkerBase {
 public:
  // Starts counting the records of `feed` as the search adds them, reading
  // them from `source` (null: by their native paths), which must outlive the
  // count; nothing is posted before the feed is closed (the search has
  // ended), then the messages above, in found order. Always returns true.
  bool Start(CFoundFeed& feed, const CMessagePoster& notify, const ISource* source = nullptr);

  // How many threads count (at least 1); takes effect at the next Start().
  void SetThreads(unsigned threads) { m_threads = threads == 0 ? 1 : threads; }
  unsigned Threads() const { return m_threads; }
  // Whether generated code is left out; takes effect at the next Start().
  void SetExcludeGenerated(bool exclude) { m_excludeGenerated = exclude; }

 private:
  struct CountParam;
  static void CountThreadProc(CountParam* param);
  // Makes a counter for each thread, each reading from `source`.
  void PrepareCounters(const ISource* source);

  unsigned m_threads = 1;
  // The threads the running count uses: one fewer than m_threads for a
  // source whose own listing thread unpacks every byte (an archive), which
  // would otherwise share a processor with a counter and hold up them all.
  unsigned m_runThreads = 1;
  bool m_excludeGenerated = false;
  // One counter per counting thread, kept from job to job for their buffers.
  std::vector<std::unique_ptr<CStepCountInfo>> m_counters;
};
