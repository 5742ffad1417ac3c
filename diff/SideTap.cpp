/*
 * Hashes one side of a pair as it is counted, and numbers key hashes through an open-addressing
 * table. Text goes through AddText, which turns line breaks into LF and gathers UTF-16 units into
 * batches for a streaming XXH3 state; Digest flushes the last batch and reads that state. Keys
 * take a separate path, through KeyText straight into the caller's vector. Begin or BeginTexts
 * must come first, since they clear what carries over between pieces and set the pointers the
 * callbacks write through.
 */
#include "diff/SideTap.h"

#include <algorithm>

#include "engine/CharScan.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

CHash128 FromXxh(const XXH128_hash_t& h) { return {h.low64, h.high64}; }

constexpr size_t kTextBatch = 8192;  // units hashed at a time

}  // namespace

struct CSideTap::State {
  XXH3_state_t text;
  XXH3_state_t key;
};

uint32_t CHashKeyTable::Number(const CHash128& hash) {
  // Growing before the probe leaves at least half the slots free, so the loop below is sure to
  // end. With 1024 slots the 512th key still fits; a call with 512 keys held doubles the table,
  // even for a known key.
  if ((m_hashes.size() + 1) * 2 > m_slots.size()) Grow();
  const size_t mask = m_slots.size() - 1;
  const auto tag = static_cast<uint32_t>(hash.high >> 32);
  for (size_t k = hash.low & mask;; k = (k + 1) & mask) {
    Slot& slot = m_slots[k];
    if (slot.number == 0) {
      m_hashes.push_back(hash);
      slot = {tag, static_cast<uint32_t>(m_hashes.size())};
      return slot.number - 1;
    }
    if (slot.tag == tag && m_hashes[slot.number - 1] == hash) return slot.number - 1;
  }
}

uint32_t CHashKeyTable::Find(const CHash128& hash) const {
  // With no slots the mask would wrap to all ones and the probe would index outside the table.
  if (m_slots.empty()) return kNone;
  const size_t mask = m_slots.size() - 1;
  const auto tag = static_cast<uint32_t>(hash.high >> 32);
  for (size_t k = hash.low & mask;; k = (k + 1) & mask) {
    const Slot& slot = m_slots[k];
    if (slot.number == 0) return kNone;
    if (slot.tag == tag && m_hashes[slot.number - 1] == hash) return slot.number - 1;
  }
}

void CHashKeyTable::Number(std::span<const CHash128> hashes, std::vector<uint32_t>& numbers) {
  constexpr size_t kAhead = 16;
  // Makes room as if every hash were new, so that Number does not move the slots while they are
  // being prefetched.
  while ((m_hashes.size() + hashes.size()) * 2 > m_slots.size() && m_slots.size() < (size_t{1} << 31)) {
    Grow();
  }
  for (size_t i = 0; i < hashes.size(); ++i) {
    if (i + kAhead < hashes.size()) {
      __builtin_prefetch(&m_slots[hashes[i + kAhead].low & (m_slots.size() - 1)]);
    }
    numbers.push_back(Number(hashes[i]));
  }
}

void CHashKeyTable::Grow() {
  const size_t count = std::max<size_t>(1024, m_slots.size() * 2);
  std::vector<Slot> grown(count, Slot{0, 0});
  const size_t mask = count - 1;
  for (const Slot& slot : m_slots) {
    if (slot.number == 0) continue;
    // Slots are placed anew by the full low half, under the wider mask; numbers stay as they were,
    // being indexes into m_hashes.
    size_t k = m_hashes[slot.number - 1].low & mask;
    while (grown[k].number != 0) k = (k + 1) & mask;
    grown[k] = slot;
  }
  m_slots = std::move(grown);
}

void CHashKeyTable::Clear() {
  m_slots = {};
  m_hashes = {};
}

void CHashKeyTable::Reset() {
  constexpr size_t kKeptSlots = size_t{1} << 16;
  if (m_slots.size() > kKeptSlots) return Clear();
  std::fill(m_slots.begin(), m_slots.end(), Slot{0, 0});
  m_hashes.clear();
}

CSideTap::CSideTap() : m_state(std::make_unique<State>()) {}
CSideTap::~CSideTap() = default;

void CSideTap::Begin(std::vector<CHash128>& keys, std::vector<uint32_t>* lines, bool digest) {
  Reset();
  m_keys = &keys;
  m_keyLines = lines;
  m_wantsText = digest;
}

void CSideTap::BeginTexts(const std::vector<uint32_t>& wanted, std::vector<std::u16string>& texts) {
  Reset();
  m_wanted = &wanted;
  m_texts = &texts;
  m_texts->assign(wanted.size(), {});
}

void CSideTap::Reset() {
  m_keys = nullptr;
  m_keyLines = nullptr;
  m_wantsText = true;
  m_wanted = nullptr;
  m_texts = nullptr;
  m_nextWanted = 0;
  m_line = 1;
  m_keyInParts = false;
  m_text.clear();
  m_text.reserve(kTextBatch);
  m_breakHeld = false;
  m_afterCr = false;
  XXH3_128bits_reset(&m_state->text);
}

CHash128 CSideTap::Digest() {
  // A line break still held is the text's last: it adds no line.
  FlushText();
  return FromXxh(XXH3_128bits_digest(&m_state->text));
}

void CSideTap::Text(const uint8_t* p, size_t n) { AddText(p, n); }
void CSideTap::Text(const char16_t* p, size_t n) { AddText(p, n); }

template <class CharT>
void CSideTap::AddText(const CharT* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    // The flag outlives the call: a piece ending in CR and the next starting with LF make one
    // break.
    if (m_afterCr) {
      m_afterCr = false;
      if (p[i] == CharT('\n')) {
        ++i;
        continue;
      }
    }
    const size_t end = FindLineEnd(p, i, n);
    if (m_wanted != nullptr && end > i && m_nextWanted < m_wanted->size() &&
        (*m_wanted)[m_nextWanted] == m_line) {
      (*m_texts)[m_nextWanted].append(p + i, p + end);
    }
    if (end > i) {
      // A run of text: the break held before it was not the last.
      if (m_breakHeld) m_text.push_back(u'\n');
      m_breakHeld = false;
      const size_t at = m_text.size();
      m_text.resize(at + (end - i));
      // Bytes are widened to UTF-16 units here, so ASCII text hashes the same from either
      // overload.
      std::copy(p + i, p + end, m_text.begin() + static_cast<std::ptrdiff_t>(at));
      if (m_text.size() >= kTextBatch) FlushText();
    }
    if (end == n) break;
    // A line break: one LF, held until something follows it.
    if (m_wanted != nullptr) {
      // The line is finished even if it was empty; its text then stays the empty string BeginTexts
      // put there.
      if (m_nextWanted < m_wanted->size() && (*m_wanted)[m_nextWanted] == m_line) ++m_nextWanted;
      ++m_line;
    }
    // A second break proves the held one was not the last: "a\n\n" hashes as a and one LF, the
    // second still held.
    if (m_breakHeld) m_text.push_back(u'\n');
    m_breakHeld = true;
    m_afterCr = p[end] == CharT('\r');
    i = end + 1;
  }
}

void CSideTap::FlushText() {
  XXH3_128bits_update(&m_state->text, m_text.data(), m_text.size() * sizeof(char16_t));
  m_text.clear();
}

void CSideTap::KeyText(const char16_t* p, size_t n, bool last, uint32_t line) {
  const size_t bytes = n * sizeof(char16_t);
  // Recorded only with a key's last part, so that keys and lines stay the same length.
  if (last && m_keyLines != nullptr) m_keyLines->push_back(line);
  if (last && !m_keyInParts) {
    m_keys->push_back(FromXxh(XXH3_128bits(p, bytes)));
    return;
  }
  // The parts of a key hash as the key whole would (XXH3's streaming form
  // gives the one-shot result).
  if (!m_keyInParts) {
    XXH3_128bits_reset(&m_state->key);
    m_keyInParts = true;
  }
  XXH3_128bits_update(&m_state->key, p, bytes);
  if (!last) return;
  m_keyInParts = false;
  m_keys->push_back(FromXxh(XXH3_128bits_digest(&m_state->key)));
}
