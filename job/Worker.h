// Worker threads and the control fields every worker object carries.
//
// A worker object owns a manual-reset stop event and quit event and, while a
// thread runs, points at it through m_pThread. The thread clears m_pThread
// itself when it ends normally, just before posting its final message, so
// that the owner can start the next stage at once; after a stop or quit the
// owner clears it. Either way, only the owner's thread ever joins and frees a
// thread object: a worker ending normally and a stop arriving at the same
// moment can never both release it, and nobody waits on a freed thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// A manual-reset event: stays set until reset; tested without waiting.
class CEvent {
 public:
  void SetEvent() { m_set.store(true, std::memory_order_release); }
  void ResetEvent() { m_set.store(false, std::memory_order_release); }
  bool IsSet() const { return m_set.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> m_set{false};
};

// A thread object that is created first and started afterwards, so that it can
// be stored before its body runs.
class CWorkerThread {
 public:
  CWorkerThread() = default;
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;
  ~CWorkerThread() { Join(); }

  void Resume(std::function<void()> body);
  // True once the body has returned; the thread may still be finishing.
  bool HasEnded() const { return m_ended.load(std::memory_order_acquire); }
  void Join();

 private:
  std::thread m_thread;
  std::atomic<bool> m_ended{false};
};

class CWorkerBase {
 public:
  enum class Signal { None, Stop, Quit };
  // How the owner waits for a thread: plain joining, or, in the dialog, a wait
  // that keeps serving the prompts the worker may still put up.
  using Waiter = std::function<void(CWorkerThread&)>;

  CWorkerBase();
  CWorkerBase(const CWorkerBase&) = delete;
  CWorkerBase& operator=(const CWorkerBase&) = delete;
  virtual ~CWorkerBase();

  // Looks at the events without waiting; the stop event wins when both are set.
  Signal PollEvents() const;

  bool IsRunning() const { return m_pThread.load(std::memory_order_acquire) != nullptr; }

  // Owner side: sets the stop or quit event if a thread runs, waits for it to
  // end and releases it.
  void StopAndWait(Signal kind, const Waiter& wait = {});
  // Owner side: waits for a thread that ends by itself and releases it.
  void WaitUntilEnded(const Waiter& wait = {}) {
    ReleaseThread(wait);
    m_pThread.store(nullptr, std::memory_order_release);
  }

  std::atomic<CWorkerThread*> m_pThread{nullptr};
  std::unique_ptr<CEvent> m_pStopEvent;
  std::unique_ptr<CEvent> m_pQuitEvent;

 protected:
  // Owner side: resets both events, creates the thread, stores it in
  // m_pThread and lets it run `body`.
  void BeginThread(std::function<void()> body);
  // Worker side, at a normal end: clears m_pThread. The thread object stays
  // with the owner, which joins it before the next start or at destruction.
  void EndNormally() { m_pThread.store(nullptr, std::memory_order_release); }

 private:
  void ReleaseThread(const Waiter& wait);

  std::unique_ptr<CWorkerThread> m_thread;  // touched by the owner's thread only
};
