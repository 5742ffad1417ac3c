#include "job/OrderedWork.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

unsigned OnlineProcessors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

namespace {

bool RunInline(const COrderedWork& run) {
  for (size_t i = 0; i < run.count; ++i) {
    run.started(i);
    if (run.stopped()) return false;
    run.work(i, 0);
    run.finished(i);
  }
  return true;
}

}  // namespace

bool RunOrdered(const COrderedWork& run) {
  const unsigned threads =
      static_cast<unsigned>(std::min<size_t>(run.threads == 0 ? 1 : run.threads, run.count));
  if (threads <= 1) return RunInline(run);

  // done[i] is set by the worker that did item i. The calling thread waits
  // only for the item it must tell next (`waitingFor`): a worker that
  // finishes exactly that one wakes it. Both sides store before they look at
  // the other's variable (sequentially consistent), so one of them always
  // sees the other: no wake-up is lost. The wait also times out, to poll for
  // a stop.
  std::unique_ptr<std::atomic<uint8_t>[]> done(new std::atomic<uint8_t>[run.count]);
  for (size_t i = 0; i < run.count; ++i) done[i].store(0, std::memory_order_relaxed);
  std::atomic<size_t> next{0};
  std::atomic<bool> halt{false};
  std::atomic<size_t> waitingFor{run.count};
  std::mutex mutex;
  std::condition_variable wake;

  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (unsigned slot = 0; slot < threads; ++slot) {
    workers.emplace_back([&, slot] {
      while (!halt.load(std::memory_order_relaxed) && !run.stopped()) {
        const size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= run.count) break;
        run.work(i, slot);
        done[i].store(1);
        if (waitingFor.load() == i) {
          std::lock_guard lock(mutex);
          wake.notify_one();
        }
      }
    });
  }
  auto joinAll = [&] {
    for (std::thread& t : workers) t.join();
  };

  for (size_t i = 0; i < run.count; ++i) {
    run.started(i);
    if (run.stopped()) {
      halt = true;
      joinAll();
      return false;
    }
    waitingFor.store(i);
    while (done[i].load() == 0) {
      std::unique_lock lock(mutex);
      if (done[i].load() != 0) break;
      wake.wait_for(lock, std::chrono::milliseconds(20));
      lock.unlock();
      if (done[i].load() == 0 && run.stopped()) {
        halt = true;
        joinAll();
        return false;
      }
    }
    run.finished(i);
  }
  joinAll();
  return true;
}
