// How workers talk to the program that drives them: numbered messages, posted
// without ever blocking on the receiver.
//
// The numbers themselves belong to the job (job/JobMessages.h); this layer
// only carries them, tagged with the number of the job that posted them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

struct WorkerMessage {
  uint32_t job = 0;  // the job that posted it, so a stopped job's late messages can be told apart
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  bool operator==(const WorkerMessage&) const = default;
};

class IMessageSink {
 public:
  virtual ~IMessageSink() = default;
  // Queues a message for the owner's thread. Never blocks on the owner.
  virtual void PostMessage(const WorkerMessage& message) = 0;
};

// A worker's way to post: its sink and the number of the job it serves.
class CMessagePoster {
 public:
  CMessagePoster() = default;
  CMessagePoster(IMessageSink* sink, uint32_t job) : m_sink(sink), m_job(job) {}
  void Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) const {
    if (m_sink != nullptr) m_sink->PostMessage({m_job, message, wParam, lParam});
  }

 private:
  IMessageSink* m_sink = nullptr;
  uint32_t m_job = 0;
};

// A thread-safe first-in first-out queue of messages: the owner's loop in the
// command-line program, and a recorder in tests.
class CMessageQueue : public IMessageSink {
 public:
  void PostMessage(const WorkerMessage& message) override;
  // Takes the oldest message, waiting up to `timeout` for one.
  std::optional<WorkerMessage> Take(std::chrono::milliseconds timeout);
  // Everything posted so far, oldest first, emptying the queue.
  std::deque<WorkerMessage> TakeAll();

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<WorkerMessage> m_messages;
};
