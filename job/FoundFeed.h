// The found files handed from the search to the counting threads while the
// search still runs.
//
// The search keeps appending records to the found-file list, which the
// counting side must not read meanwhile (the vector may move its pointers);
// the records themselves never move. So the search also adds each record's
// address here, and the counters take them by index. Entries never move
// either (a deque), so a claimed entry stays valid while more are added.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/ItemFile.h"
#include "job/OrderedWork.h"

class CFoundFeed : public IOrderedList {
 public:
  struct Entry {
    explicit Entry(CItemFile* r) : record(r) {}
    CItemFile* record;
    std::atomic<uint8_t> done{0};  // set by the counter that did it
  };

  // Empties the feed for a new search; only while nobody uses it.
  void Reset();
  // The search: appends records (in found order), and says there are no more.
  void Add(CItemFile* const* records, size_t n);
  void Close();

  // The record of an entry that exists.
  CItemFile* Record(size_t index);

  // IOrderedList, for the counting side: Claim takes the next entry, waiting
  // until it exists or the feed is closed; Count waits until it is closed,
  // polling `stopped()` every few milliseconds.
  bool Claim(size_t& index, const std::function<bool()>& stopped) override;
  void WakeAll() override;
  void MarkDone(size_t index) override;
  bool IsDone(size_t index) override;
  bool Count(size_t& count, const std::function<bool()>& stopped) override;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;    // closed, for Count
  std::condition_variable m_claimable;  // an entry to take, for Claim
  std::deque<Entry> m_entries;
  size_t m_claimed = 0;  // entries taken by Claim
  size_t m_waiting = 0;  // workers asleep in Claim
  bool m_closed = false;
};
