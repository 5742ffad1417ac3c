#include "job/FoundFeed.h"

#include <chrono>

namespace {
constexpr auto kPoll = std::chrono::milliseconds(20);
}  // namespace

void CFoundFeed::Reset() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
  m_closed = false;
}

void CFoundFeed::Add(CItemFile* const* records, size_t n) {
  if (n == 0) return;
  {
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < n; ++i) m_entries.emplace_back(records[i]);
  }
  m_changed.notify_all();
}

void CFoundFeed::Close() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
  }
  m_changed.notify_all();
}

CItemFile* CFoundFeed::Record(size_t index) {
  std::lock_guard lock(m_mutex);
  return m_entries[index].record;
}

bool CFoundFeed::Claim(size_t index, const std::function<bool()>& stopped) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (index < m_entries.size()) return true;
    if (m_closed) return false;
    m_changed.wait_for(lock, kPoll);
    if (index >= m_entries.size() && !m_closed && stopped()) return false;
  }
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
