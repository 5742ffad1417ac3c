#include "job/FoundFeed.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr auto kPoll = std::chrono::milliseconds(20);
}  // namespace

void CFoundFeed::Reset() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
  m_claimed = 0;
  m_closed = false;
}

void CFoundFeed::Add(CItemFile* const* records, size_t n) {
  if (n == 0) return;
  size_t wake = 0;
  {
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < n; ++i) m_entries.emplace_back(records[i]);
    wake = std::min(n, m_waiting);
  }
  // Wakes one sleeping worker per new entry, not all of them: with many more
  // workers than processors, waking every one for each folder cost far more
  // than the counting.
  for (size_t i = 0; i < wake; ++i) m_claimable.notify_one();
}

void CFoundFeed::Close() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
  }
  m_changed.notify_all();
  m_claimable.notify_all();
}

CItemFile* CFoundFeed::Record(size_t index) {
  std::lock_guard lock(m_mutex);
  return m_entries[index].record;
}

bool CFoundFeed::Claim(size_t& index, const std::function<bool()>& stopped) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_claimed < m_entries.size()) {
      index = m_claimed++;
      return true;
    }
    if (m_closed || stopped()) return false;
    // Sleeps without a time limit: a new entry, Close() or WakeAll() wakes it.
    ++m_waiting;
    m_claimable.wait(lock);
    --m_waiting;
  }
}

void CFoundFeed::WakeAll() {
  // Taking the lock orders the wake-up after a worker's look at `stopped()`.
  { std::lock_guard lock(m_mutex); }
  m_claimable.notify_all();
}

void CFoundFeed::MarkDone(size_t index) {
  std::lock_guard lock(m_mutex);
  m_entries[index].done.store(1);
}

bool CFoundFeed::IsDone(size_t index) {
  std::lock_guard lock(m_mutex);
  return m_entries[index].done.load() != 0;
}

bool CFoundFeed::Count(size_t& count, const std::function<bool()>& stopped) {
  std::unique_lock lock(m_mutex);
  while (!m_closed) {
    m_changed.wait_for(lock, kPoll);
    if (!m_closed && stopped()) return false;
  }
  count = m_entries.size();
  return true;
}
