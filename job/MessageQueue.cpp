/*
 * Posters append at the back and takers remove from the front under one mutex, so messages leave
 * in posting order.
 */
#include "job/MessageQueue.h"

void CMessageQueue::PostMessage(const WorkerMessage& message) {
  bool wasEmpty;
  {
    std::lock_guard lock(m_mutex);
    wasEmpty = m_messages.empty();
    m_messages.push_back(message);
  }
  // Only a queue that was empty can have a taker waiting on it.
  if (wasEmpty) m_ready.notify_one();
}

std::optional<WorkerMessage> CMessageQueue::Take(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  // Checking the predicate under the lock sends a spurious wake-up back to waiting for the
  // remaining time.
  if (!m_ready.wait_for(lock, timeout, [this] { return !m_messages.empty(); })) return {};
  WorkerMessage m = m_messages.front();
  m_messages.pop_front();
  return m;
}

std::deque<WorkerMessage> CMessageQueue::TakeAll() {
  std::lock_guard lock(m_mutex);
  return std::exchange(m_messages, {});
}
