#include "job/OrderedWork.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

unsigned OnlineProcessors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

namespace {

// How far ahead of the item it must tell next the calling thread waits, once
// it has caught up with the workers.
constexpr size_t kTellBatch = 64;

bool RunInline(const COrderedWork& run) {
  if (run.counted) run.counted(run.count);
  for (size_t i = 0; i < run.count; ++i) {
    run.started(i);
    if (run.stopped()) return false;
    run.work(i, 0);
    run.finished(i);
  }
  return true;
}

}  // namespace

namespace {

// The items of a list of known length.
class CFixedList : public IOrderedList {
 public:
  explicit CFixedList(size_t count) : m_count(count), m_done(new std::atomic<uint8_t>[count]) {
    for (size_t i = 0; i < count; ++i) m_done[i].store(0, std::memory_order_relaxed);
  }
  bool Claim(size_t& index, const std::function<bool()>&) override {
    index = m_next.fetch_add(1, std::memory_order_relaxed);
    return index < m_count;
  }
  void WakeAll() override {}
  void MarkDone(size_t index) override { m_done[index].store(1); }
  bool IsDone(size_t index) override { return m_done[index].load() != 0; }
  bool Count(size_t& count, const std::function<bool()>&) override {
    count = m_count;
    return true;
  }

 private:
  size_t m_count;
  std::atomic<size_t> m_next{0};
  std::unique_ptr<std::atomic<uint8_t>[]> m_done;
};

}  // namespace

bool RunOrdered(const COrderedWork& run) {
  std::optional<CFixedList> fixed;
  IOrderedList* list = run.list;
  if (list == nullptr) {
    if (run.threads <= 1 || run.count <= 1) return RunInline(run);
    fixed.emplace(run.count);
    list = &*fixed;
  }
  unsigned threads = run.threads == 0 ? 1 : run.threads;
  if (run.list == nullptr && threads > run.count) threads = static_cast<unsigned>(run.count);

  // An item is marked done by the worker that did it. The calling thread
  // waits for one item at a time (`waitingFor`): a worker that finishes
  // exactly that one wakes it. Both sides store before they look at the
  // other's variable (sequentially consistent), so one of them always sees
  // the other: no wake-up is lost. The wait also times out, to poll for a
  // stop.
  std::atomic<bool> halt{false};
  std::atomic<size_t> waitingFor{SIZE_MAX};
  std::mutex mutex;
  std::condition_variable wake;
  const std::function<bool()> stopped = [&] { return halt.load() || run.stopped(); };

  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (unsigned slot = 0; slot < threads; ++slot) {
    workers.emplace_back([&, slot] {
      size_t i = 0;
      while (!stopped() && list->Claim(i, stopped)) {
        run.work(i, slot);
        list->MarkDone(i);
        if (waitingFor.load() == i) {
          std::lock_guard lock(mutex);
          wake.notify_one();
        }
      }
    });
  }
  auto endStopped = [&] {
    halt = true;
    list->WakeAll();
    for (std::thread& t : workers) t.join();
    return false;
  };

  size_t count = 0;
  if (!list->Count(count, run.stopped)) return endStopped();
  if (run.counted) run.counted(count);
  // Waits until item `i` is done; false on a stop.
  auto waitFor = [&](size_t i) {
    waitingFor.store(i);
    while (!list->IsDone(i)) {
      std::unique_lock lock(mutex);
      if (list->IsDone(i)) break;
      wake.wait_for(lock, std::chrono::milliseconds(20));
      lock.unlock();
      if (!list->IsDone(i) && run.stopped()) return false;
    }
    return true;
  };
  for (size_t i = 0; i < count; ++i) {
    run.started(i);
    if (run.stopped()) return endStopped();
    // Caught up with the workers: rather than being woken for every item
    // (two system calls each, which cost as much as counting a small file),
    // it waits for the item a batch ahead, by when the items before it are
    // mostly done too, and tells them in a row.
    if (!list->IsDone(i) && !(waitFor(std::min(i + kTellBatch, count - 1)) && waitFor(i))) {
      return endStopped();
    }
    run.finished(i);
  }
  for (std::thread& t : workers) t.join();
  return true;
}
