// Work on a list spread over several threads, seen in list order.
//
// RunOrdered hands each index of [0, count) to one of `threads` worker
// threads and tells the calling thread about the indexes strictly in order:
// `started(i)` once every index before i is finished, and `finished(i)` once
// i is. The workers never wait for that order: one long item holds back what
// is told, not what is done. With one thread no thread is started: the
// calling thread does the work itself, between started(i) and finished(i).
#pragma once

#include <cstddef>
#include <functional>

struct COrderedWork {
  size_t count = 0;
  unsigned threads = 1;
  // Does item `index` on worker `slot` (0 to threads - 1); never throws.
  std::function<void(size_t index, unsigned slot)> work;
  // On the calling thread, in index order.
  std::function<void(size_t index)> started;
  std::function<void(size_t index)> finished;
  // Polled on the calling thread after each started(i) and while it waits,
  // and by each worker before it begins an item: it must be safe on any
  // thread. Once true: no item is begun any more, the items in hand are
  // finished, nothing more is told, and RunOrdered returns false.
  std::function<bool()> stopped;
};

// Returns true when every item was done and told; false when stopped.
bool RunOrdered(const COrderedWork& run);

// The number of processors online: the default number of counting threads.
unsigned OnlineProcessors();
