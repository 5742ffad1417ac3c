/*
 * Runs one worker thread at a time: BeginThread starts a body, StopAndWait sets an event for
 * PollEvents to report, and ReleaseThread joins and frees the thread.
 */
#include "job/Worker.h"

#include <utility>

void CWorkerThread::Resume(std::function<void()> body) {
  m_thread = std::thread([this, body = std::move(body)] {
    body();
    m_ended.store(true, std::memory_order_release);
  });
}

void CWorkerThread::Join() {
  if (m_thread.joinable()) m_thread.join();
}

CWorkerBase::CWorkerBase()
    : m_pStopEvent(std::make_unique<CEvent>()), m_pQuitEvent(std::make_unique<CEvent>()) {}

CWorkerBase::~CWorkerBase() {
  // The owner stops every worker before destroying it; a thread that ended
  // normally is only joined here.
  ReleaseThread({});
}

CWorkerBase::Signal CWorkerBase::PollEvents() const {
  if (m_pStopEvent->IsSet()) return Signal::Stop;
  if (m_pQuitEvent->IsSet()) return Signal::Quit;
  return Signal::None;
}

void CWorkerBase::BeginThread(std::function<void()> body) {
  ReleaseThread({});  // a previous thread that ended normally
  m_pStopEvent->ResetEvent();
  m_pQuitEvent->ResetEvent();
  m_thread = std::make_unique<CWorkerThread>();
  // Stored before the body starts: a short body may call EndNormally at once, and a later store
  // would put back the pointer it cleared, leaving IsRunning true.
  m_pThread.store(m_thread.get(), std::memory_order_release);
  m_thread->Resume(std::move(body));
}

void CWorkerBase::StopAndWait(Signal kind, const Waiter& wait) {
  // After a normal end m_pThread is null though m_thread still holds the object, which the next
  // BeginThread or the destructor joins.
  if (!IsRunning()) return;
  (kind == Signal::Quit ? m_pQuitEvent : m_pStopEvent)->SetEvent();
  ReleaseThread(wait);
  m_pThread.store(nullptr, std::memory_order_release);
}

void CWorkerBase::ReleaseThread(const Waiter& wait) {
  if (!m_thread) return;
  if (wait) wait(*m_thread);
  m_thread->Join();
  m_thread.reset();
}
