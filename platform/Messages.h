// What workers tell the program that drives them, and what they ask of it.
//
// Workers never call their owner: they post numbered messages, which must
// never block, and put questions to the user through a prompt interface,
// which blocks the asking worker until the owner's thread has answered.
#pragma once

#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// Message numbers: the user-message base 0x0400 plus an offset per worker.
enum : uint32_t {
  WM_STEPCOUNT_FILE = 1124,
  WM_STEPCOUNT_PROGRESS = 1125,
  WM_STEPCOUNT_END = 1126,
  WM_FILESEARCH_START = 1224,
  WM_FILESEARCH_FOLDER = 1225,
  WM_FILESEARCH_END = 1226,
  WM_EXCEL_START = 1324,
  WM_EXCEL_END = 1325,
  WM_EXCEL_FAILED = 1326,
};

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

// Questions a worker puts to the user. Each call blocks the worker until the
// user has answered on the owner's thread.
class IPrompt {
 public:
  enum class Icon { Question, Information };
  virtual ~IPrompt() = default;
  // A Yes/No question box; true when the answer is Yes.
  virtual bool AskYesNo(const std::u16string& text, const std::u16string& caption, Icon icon) = 0;
  // A save-file dialog. `filter` lists "name|pattern|" pairs and ends in "|"
  // ("Excel(*.xlsx)|*.xlsx||"); `defaultExt` ("xlsx") is appended to a name
  // typed without an extension; replacing an existing file is confirmed
  // first. Returns the chosen native path, or nothing when cancelled.
  virtual std::optional<std::string> AskSaveFile(const std::u16string& filter,
                                                 const std::u16string& defaultExt) {
    (void)filter;
    (void)defaultExt;
    return std::nullopt;
  }
};

// A thread-safe first-in first-out queue of messages: the owner's loop in the
// command-line program, and a recorder in tests.
class CMessageQueue : public IMessageSink {
 public:
  void PostMessage(const WorkerMessage& message) override {
    bool wasEmpty;
    {
      std::lock_guard lock(m_mutex);
      wasEmpty = m_messages.empty();
      m_messages.push_back(message);
    }
    // Only a queue that was empty can have a taker waiting on it.
    if (wasEmpty) m_ready.notify_one();
  }

  // Takes the oldest message, waiting up to `timeout` for one.
  std::optional<WorkerMessage> Take(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_ready.wait_for(lock, timeout, [this] { return !m_messages.empty(); })) return {};
    WorkerMessage m = m_messages.front();
    m_messages.pop_front();
    return m;
  }

  // Everything posted so far, oldest first, emptying the queue.
  std::deque<WorkerMessage> TakeAll() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_messages, {});
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<WorkerMessage> m_messages;
};
