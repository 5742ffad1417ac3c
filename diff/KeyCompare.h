// Line keys and their comparison.
//
// Each effective line of a file has a key: its code text. CKeyTable gives
// every distinct key of a pair a small number, so that the two files become
// two sequences of numbers; CompareKeys turns those into added, changed and
// deleted steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diff/DiffSteps.h"
#include "platform/Buffer.h"

// A few keys of one file in line order, gathered for CKeyTable: their text
// back to back, each with its hash.
class CKeyBatch {
 public:
  void Add(std::u16string_view key);
  size_t Size() const { return m_items.size(); }
  std::u16string_view Key(size_t i) const {
    return {m_text.data() + m_items[i].offset, m_items[i].length};
  }
  uint64_t Hash(size_t i) const { return m_items[i].hash; }
  void Clear() {
    m_text.clear();
    m_items.clear();
  }

 private:
  struct Item {
    uint64_t hash;
    size_t offset;  // in m_text
    size_t length;
  };
  std::vector<char16_t> m_text;
  std::vector<Item> m_items;
};

// Numbers the distinct keys of the pair in hand: 0, 1, 2... in the order
// they first come. Each distinct key is held once, back to back with the
// others; the table is cleared between pairs, so that it never holds more
// than the keys of two files. Its buffers are CBuffers: a million-line file
// touches fresh memory in huge pages, not page by page.
//
// Memory far from the processor is slow (on the machines measured, a load
// from a table of 64 MB took 700 ns when it waited for the one before), and
// the keys of a large file land all over the index. So keys are looked up a
// batch at a time: the slots of the keys some places ahead, and the text a
// slot points to, are fetched while the key in hand is looked up.
class CKeyTable {
 public:
  // Appends the number of each key of `batch` to `numbers`.
  void Number(const CKeyBatch& batch, std::vector<uint32_t>& numbers);
  size_t Size() const { return m_count; }
  // Forgets every key. Large buffers are given back.
  void Clear();

 private:
  // One slot of the open-addressing index, with all that a probe needs.
  struct Slot {
    uint64_t hash;
    uint64_t offset;  // of the key's text in m_text
    uint32_t length;
    uint32_t number;  // the key's number + 1; 0 when the slot is free
  };
  void Grow();

  CBuffer<char16_t> m_text;  // every distinct key, back to back
  size_t m_textSize = 0;
  CBuffer<Slot> m_slots;
  size_t m_slotCount = 0;  // a power of two, at least twice m_count
  size_t m_count = 0;
};

// The lengths of the common start and end of two sequences, the end taken
// from what the start leaves. A template here: it serves the numbered keys
// and the hashes a large pair's keys are kept as.
template <class T>
std::pair<size_t, size_t> CommonEnds(std::span<const T> a, std::span<const T> b) {
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  return {head, tail};
}

struct CompareLimits {
  // The work the minimal comparison may do before the pair falls back to the
  // bounded one: one unit per diagonal the search follows and one per key
  // comparison. A shortest script of D edits costs about D²/4 units at worst
  // (a block of 50,000 lines moved, D = 100,000: 2.5·10⁹ units, 9 s on the
  // machine measured); the default keeps the worst pair to about 10 s there
  // and admits block moves up to D of about 125,000. A pair that must cost
  // more (a large file against a shuffled copy) is given up at once.
  uint64_t maxWork = 4'000'000'000;
  // Asked every few thousand units of work, so within milliseconds: once it
  // says true, CompareKeys gives up and says so. Empty: never.
  std::function<bool()> stopped;
};

// The edit script of a comparison, when asked for: its hunks in order, each
// the keys deleted from OLD and inserted into NEW between two matched keys
// (by index in each side's sequence). In a hunk, the first
// min(deleted, inserted) keys of each side, paired in order, are its changed
// steps and the rest its deleted or added steps, exactly as the steps are
// counted: the same code counts both.
struct CKeyHunk {
  uint32_t oldAt = 0, newAt = 0;        // the key of each side the hunk starts at
  uint32_t oldFirst = 0, oldCount = 0;  // in CKeyScript::oldKeys
  uint32_t newFirst = 0, newCount = 0;  // in CKeyScript::newKeys
};
struct CKeyScript {
  std::vector<CKeyHunk> hunks;
  std::vector<uint32_t> oldKeys;  // every hunk's deleted keys, back to back, ascending
  std::vector<uint32_t> newKeys;  // every hunk's inserted keys
  void Clear() {
    hunks.clear();
    oldKeys.clear();
    newKeys.clear();
  }
};

struct CKeyComparison {
  CDiffSteps steps;
  uint32_t common = 0;   // keys matched between the two sides
  bool bounded = false;  // the minimal comparison was too costly; see CompareKeys
  bool stopped = false;  // limits.stopped said so: steps and common mean nothing
};

// Compares two key sequences, OLD and NEW, in a minimal edit script. The
// script's hunks are the runs of deleted and inserted keys between two
// matched ones; in each, min(deleted, inserted) keys are changed steps and
// the rest deleted or added steps. Hence, whatever the alignment:
//   changed + deleted = OLD keys - common,  changed + added = NEW keys - common.
//
// When the minimal script would cost too much (large files that differ a
// lot), the keys are matched as multisets instead: common is the sum over
// keys of min(count in OLD, count in NEW), the middle between the common
// first and last keys is one hunk, and `bounded` is set. The invariants
// above still hold; common may be larger than a real alignment allows.
//
// Keys are numbers as CKeyTable gives them; other numbers work too. With
// `script`, also gives the hunks (cleared first); a bounded comparison gives
// one hunk of the keys the multisets leave unmatched, each side's in order
// (a key's first occurrences on each side are the matched ones).
CKeyComparison CompareKeys(std::span<const uint32_t> oldKeys, std::span<const uint32_t> newKeys,
                           const CompareLimits& limits = {}, CKeyScript* script = nullptr);
