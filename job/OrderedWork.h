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
#include <cstdint>
#include <functional>

// A list whose items may still be coming in while the work runs (the found
// files while the search goes on).
class IOrderedList {
 public:
  virtual ~IOrderedList() = default;
  // A worker's: takes the next item no worker has taken, waiting until it
  // exists; false when it never will (the list ended, or `stopped()` said
  // so). A waiting worker sleeps until an item comes, the list ends or
  // WakeAll() is called: only as many workers wake as there are new items.
  virtual bool Claim(size_t& index, const std::function<bool()>& stopped) = 0;
  // Wakes every waiting worker to look at `stopped()` again.
  virtual void WakeAll() = 0;
  virtual void MarkDone(size_t index) = 0;
  // The calling thread's, for items it knows exist.
  virtual bool IsDone(size_t index) = 0;
  // The calling thread's: waits until the list is whole and gives its length;
  // false when `stopped()` said so first.
  virtual bool Count(size_t& count, const std::function<bool()>& stopped) = 0;
};

struct COrderedWork {
  // The items: `count` of them, or, with `list`, those of the list (then
  // nothing is told before the list is whole, and a worker thread works
  // even when `threads` is 1).
  size_t count = 0;
  IOrderedList* list = nullptr;
  unsigned threads = 1;
  // Does item `index` on worker `slot` (0 to threads - 1); never throws.
  std::function<void(size_t index, unsigned slot)> work;
  // On the calling thread: once, when the number of items is known (before
  // anything is told); then per item, in index order.
  std::function<void(size_t count)> counted;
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
