#include "diff/KeyCompare.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <unordered_map>

#include "diff/EditScript.h"

// The edit script comes from the project's own search (CEditScript: Myers'
// O(ND) method in linear space), for three things no packaged library gave
// together: a script that is always minimal, memory linear in the two key
// lists whatever the number of edits, and work that can be bounded and
// stopped from outside.
//
// libgit2's xdiff (git_diff_buffers, even with GIT_DIFF_MINIMAL) drops a line
// that matches many lines of the other side when the lines around it match
// nothing, before its search, and so misses the minimum: nine lines with one
// "break;" in the middle against five "break;" lines come out as 9 deleted
// and 5 added instead of 8 and 4 (DiffTest holds that file); on 20,000 random
// pairs of up to 40 lines over 1 to 6 distinct lines it missed the longest
// common subsequence twice. Nothing bounds its work either: 100,000 lines
// against a shuffled copy took over a minute.
//
// dtl (the O(NP) method of Wu, Manber, Myers and Miller) keeps every path
// point it makes in a table, and when that holds 2,000,000 of them it
// restarts from the furthest point reached and is no longer minimal: past
// about 1,400 deletions on each side. A 2,880-line file whose first half was
// moved to the end was beyond it.

namespace {

void AddHunk(CDiffSteps& steps, size_t deleted, size_t inserted) {
  const size_t changed = std::min(deleted, inserted);
  steps.changed += static_cast<uint32_t>(changed);
  steps.deleted += static_cast<uint32_t>(deleted - changed);
  steps.added += static_cast<uint32_t>(inserted - changed);
}

// Adds the hunk of OLD's keys [oldFrom, oldFrom + deleted) and NEW's
// [newFrom, newFrom + inserted) to the steps and, when asked, to the script.
void AddHunk(CDiffSteps& steps, CKeyScript* script, size_t oldFrom, size_t deleted, size_t newFrom,
             size_t inserted) {
  AddHunk(steps, deleted, inserted);
  if (script == nullptr || (deleted == 0 && inserted == 0)) return;
  CKeyHunk hunk;
  hunk.oldAt = static_cast<uint32_t>(oldFrom);
  hunk.newAt = static_cast<uint32_t>(newFrom);
  hunk.oldFirst = static_cast<uint32_t>(script->oldKeys.size());
  hunk.oldCount = static_cast<uint32_t>(deleted);
  hunk.newFirst = static_cast<uint32_t>(script->newKeys.size());
  hunk.newCount = static_cast<uint32_t>(inserted);
  for (size_t k = 0; k < deleted; ++k) script->oldKeys.push_back(static_cast<uint32_t>(oldFrom + k));
  for (size_t k = 0; k < inserted; ++k) script->newKeys.push_back(static_cast<uint32_t>(newFrom + k));
  script->hunks.push_back(hunk);
}

// The one hunk of a bounded comparison: the keys of each side's middle (from
// `offset` on) beyond the first min(count in OLD, count in NEW) occurrences
// of each key. `keyCount` bounds the key numbers.
void AddBoundedHunk(CKeyScript& script, std::span<const uint32_t> a, std::span<const uint32_t> b,
                    size_t offset, size_t keyCount) {
  std::vector<uint32_t> countA(keyCount, 0), countB(keyCount, 0);
  for (uint32_t k : a) ++countA[k];
  for (uint32_t k : b) ++countB[k];
  CKeyHunk hunk;
  hunk.oldAt = hunk.newAt = static_cast<uint32_t>(offset);
  hunk.oldFirst = static_cast<uint32_t>(script.oldKeys.size());
  hunk.newFirst = static_cast<uint32_t>(script.newKeys.size());
  std::vector<uint32_t> seen(keyCount, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    if (seen[a[i]]++ >= std::min(countA[a[i]], countB[a[i]])) {
      script.oldKeys.push_back(static_cast<uint32_t>(offset + i));
    }
  }
  std::fill(seen.begin(), seen.end(), 0);
  for (size_t j = 0; j < b.size(); ++j) {
    if (seen[b[j]]++ >= std::min(countA[b[j]], countB[b[j]])) {
      script.newKeys.push_back(static_cast<uint32_t>(offset + j));
    }
  }
  hunk.oldCount = static_cast<uint32_t>(script.oldKeys.size() - hunk.oldFirst);
  hunk.newCount = static_cast<uint32_t>(script.newKeys.size() - hunk.newFirst);
  if (hunk.oldCount != 0 || hunk.newCount != 0) script.hunks.push_back(hunk);
}

// Renumbers keys 0..K-1 when their numbers are far larger than the input,
// so that counts per key fit in a small table.
uint32_t DenseKeys(std::span<const uint32_t> a, std::span<const uint32_t> b,
                   std::vector<uint32_t>& outA, std::vector<uint32_t>& outB) {
  std::unordered_map<uint32_t, uint32_t> numbers;
  auto renumber = [&](std::span<const uint32_t> in, std::vector<uint32_t>& out) {
    out.reserve(in.size());
    for (uint32_t key : in) {
      out.push_back(numbers.emplace(key, static_cast<uint32_t>(numbers.size())).first->second);
    }
  };
  renumber(a, outA);
  renumber(b, outB);
  return static_cast<uint32_t>(numbers.size());
}

// The fewest edits any script between the two sequences can have, from a
// bound on their common keys: keys found once on each side can be matched
// only in the same order on both, so at most a longest increasing run of
// their places in NEW taken in OLD's order, and any other key at most
// min(count in OLD, count in NEW) times.
uint64_t FewestEdits(std::span<const uint32_t> a, std::span<const uint32_t> b,
                     const std::vector<uint32_t>& countA, const std::vector<uint32_t>& countB) {
  auto once = [&](uint32_t k) { return countA[k] == 1 && countB[k] == 1; };
  std::vector<uint32_t> placeInB(countA.size());
  for (size_t j = 0; j < b.size(); ++j) {
    if (once(b[j])) placeInB[b[j]] = static_cast<uint32_t>(j);
  }
  std::vector<uint32_t> lastOfRun;  // the smallest last place of an increasing run of each length
  for (uint32_t k : a) {
    if (!once(k)) continue;
    const auto at = std::lower_bound(lastOfRun.begin(), lastOfRun.end(), placeInB[k]);
    if (at == lastOfRun.end()) {
      lastOfRun.push_back(placeInB[k]);
    } else {
      *at = placeInB[k];
    }
  }
  uint64_t common = lastOfRun.size();
  for (uint32_t k = 0; k < countA.size(); ++k) {
    if (!once(k)) common += std::min(countA[k], countB[k]);
  }
  return a.size() + b.size() - 2 * common;
}

// The least work CEditScript spends on a script of `edits` edits between
// sides of at least `shorter` keys: before its searches meet, each goes
// through (edits + 1) / 2 - 1 rounds, and in round c follows at least
// min(c, shorter) - 1 diagonals.
uint64_t LeastWork(uint64_t edits, uint64_t shorter) {
  if (edits < 2 || shorter == 0) return 0;
  const uint64_t rounds = (edits + 1) / 2 - 1;
  const uint64_t widening = std::min(rounds, shorter);
  return widening * (widening - 1) + 2 * (rounds - widening) * (shorter - 1);
}

}  // namespace

void CKeyBatch::Add(std::u16string_view key) {
  m_items.push_back({std::hash<std::u16string_view>{}(key), m_text.size(), key.size()});
  m_text.insert(m_text.end(), key.begin(), key.end());
}

void CKeyTable::Number(const CKeyBatch& batch, std::vector<uint32_t>& numbers) {
  const size_t n = batch.Size();
  // No reserve here: reserving exactly one more batch would copy the whole
  // array for every batch (quadratic in the file's lines); push_back grows it
  // geometrically.
  if (m_slotCount == 0) Grow();
  constexpr size_t kSlotAhead = 32, kTextAhead = 16;
  for (size_t i = 0; i < n; ++i) {
    if ((m_count + 1) * 2 > m_slotCount) Grow();
    Slot* slots = m_slots.data();
    const size_t mask = m_slotCount - 1;
    if (i + kSlotAhead < n) __builtin_prefetch(&slots[batch.Hash(i + kSlotAhead) & mask]);
    if (i + kTextAhead < n) {
      const uint64_t ahead = batch.Hash(i + kTextAhead);
      const Slot& first = slots[ahead & mask];
      if (first.number != 0 && first.hash == ahead) __builtin_prefetch(m_text.data() + first.offset);
    }
    const uint64_t hash = batch.Hash(i);
    const std::u16string_view key = batch.Key(i);
    for (size_t k = hash & mask;; k = (k + 1) & mask) {
      Slot& slot = slots[k];
      if (slot.number == 0) {
        char16_t* text = m_text.Reserve(m_textSize + key.size());
        std::copy(key.begin(), key.end(), text + m_textSize);
        slot = {hash, m_textSize, static_cast<uint32_t>(key.size()),
                static_cast<uint32_t>(++m_count)};
        m_textSize += key.size();
        numbers.push_back(slot.number - 1);
        break;
      }
      if (slot.hash == hash && slot.length == key.size() &&
          std::equal(key.begin(), key.end(), m_text.data() + slot.offset)) {
        numbers.push_back(slot.number - 1);
        break;
      }
    }
  }
}

void CKeyTable::Grow() {
  const size_t slotCount = std::max<size_t>(1024, m_slotCount * 2);
  CBuffer<Slot> grown;
  Slot* slots = grown.Reserve(slotCount);
  std::fill_n(slots, slotCount, Slot{0, 0, 0, 0});
  const size_t mask = slotCount - 1;
  const Slot* old = m_slots.data();
  for (size_t k = 0; k < m_slotCount; ++k) {
    if (old[k].number == 0) continue;
    size_t i = old[k].hash & mask;
    while (slots[i].number != 0) i = (i + 1) & mask;
    slots[i] = old[k];
  }
  m_slots = std::move(grown);
  m_slotCount = slotCount;
}

void CKeyTable::Clear() {
  constexpr size_t kKeepUnits = size_t{1} << 16;
  constexpr size_t kKeepSlots = size_t{1} << 13;
  m_textSize = 0;
  m_text.Trim(kKeepUnits);
  if (m_count == 0) return;
  m_count = 0;
  if (m_slotCount > kKeepSlots) {
    m_slots.Trim(0);
    m_slotCount = 0;
  } else {
    std::fill_n(m_slots.data(), m_slotCount, Slot{0, 0, 0, 0});
  }
}

CKeyComparison CompareKeys(std::span<const uint32_t> oldKeys, std::span<const uint32_t> newKeys,
                           const CompareLimits& limits, CKeyScript* script) {
  CKeyComparison result;
  if (script != nullptr) script->Clear();

  // The common start and end belong to some minimal script: match them first.
  const auto [head, tail] = CommonEnds(oldKeys, newKeys);
  std::span<const uint32_t> a = oldKeys.subspan(head, oldKeys.size() - head - tail);
  std::span<const uint32_t> b = newKeys.subspan(head, newKeys.size() - head - tail);
  result.common = static_cast<uint32_t>(head + tail);
  if (a.empty() || b.empty()) {
    AddHunk(result.steps, script, head, a.size(), head, b.size());
    return result;
  }

  // Counts per key in the middle of each side.
  uint64_t keyCount = 0;
  for (uint32_t k : a) keyCount = std::max<uint64_t>(keyCount, uint64_t{k} + 1);
  for (uint32_t k : b) keyCount = std::max<uint64_t>(keyCount, uint64_t{k} + 1);
  std::vector<uint32_t> denseA, denseB;
  if (keyCount > 4 * (a.size() + b.size()) + 1024) {
    keyCount = DenseKeys(a, b, denseA, denseB);
    a = denseA;
    b = denseB;
  }
  std::vector<uint32_t> countA(keyCount, 0), countB(keyCount, 0);
  for (uint32_t k : a) ++countA[k];
  for (uint32_t k : b) ++countB[k];

  // A key without a partner on the other side is an edit in every script:
  // only keys found on both sides go to the search, with their positions.
  std::vector<uint32_t> seqA, seqB, posA, posB;
  uint64_t multisetCommon = 0;
  for (size_t k = 0; k < keyCount; ++k) multisetCommon += std::min(countA[k], countB[k]);
  for (size_t i = 0; i < a.size(); ++i) {
    if (countB[a[i]] != 0) {
      seqA.push_back(a[i]);
      posA.push_back(static_cast<uint32_t>(i));
    }
  }
  for (size_t j = 0; j < b.size(); ++j) {
    if (countA[b[j]] != 0) {
      seqB.push_back(b[j]);
      posB.push_back(static_cast<uint32_t>(j));
    }
  }
  if (seqA.empty() || seqB.empty()) {
    AddHunk(result.steps, script, head, a.size(), head, b.size());
    return result;
  }

  // Without the keys that have no partner, more of the start and end may be
  // common: match those too, and search only what lies between.
  std::vector<std::pair<uint32_t, uint32_t>> matches;  // positions in a and b
  matches.reserve(std::min(seqA.size(), seqB.size()));
  const auto [lead, trail] =
      CommonEnds(std::span<const uint32_t>(seqA), std::span<const uint32_t>(seqB));
  for (size_t k = 0; k < lead; ++k) matches.emplace_back(posA[k], posB[k]);

  bool gaveUp = false;
  if (lead + trail < seqA.size() && lead + trail < seqB.size()) {
    const std::span<const uint32_t> midA(seqA.data() + lead, seqA.size() - lead - trail);
    const std::span<const uint32_t> midB(seqB.data() + lead, seqB.size() - lead - trail);
    // Positions are 32-bit in the search; no pair of files comes near.
    constexpr size_t kLargestSide = INT32_MAX - 4;
    if (midA.size() > kLargestSide || midB.size() > kLargestSide) {
      gaveUp = true;
    } else {
      const size_t first = matches.size();
      auto search = [&](uint64_t maxWork) {
        matches.resize(first);
        CEditScript script(midA, midB, maxWork, limits.stopped);
        return script.Match(matches);
      };
      // Most pairs need little work: a first search within a budget linear
      // in the keys finds their script. A pair that needs more is given up
      // at once when its search must cost more than allowed (a large file
      // against a shuffled copy), rather than after the whole budget.
      const uint64_t trialWork = std::min(limits.maxWork, 8 * (midA.size() + midB.size()) + (1u << 20));
      CEditScript::Outcome outcome = search(trialWork);
      if (outcome == CEditScript::Outcome::OverBudget && trialWork < limits.maxWork) {
        // The edits between the middles are as many as between the whole sequences.
        const uint64_t least = LeastWork(FewestEdits(seqA, seqB, countA, countB),
                                         std::min(midA.size(), midB.size()));
        countA = {};
        countB = {};
        if (least <= limits.maxWork) outcome = search(limits.maxWork);
      }
      switch (outcome) {
        case CEditScript::Outcome::Done:
          for (size_t k = first; k < matches.size(); ++k) {
            matches[k] = {posA[lead + matches[k].first], posB[lead + matches[k].second]};
          }
          break;
        case CEditScript::Outcome::OverBudget:
          gaveUp = true;
          break;
        case CEditScript::Outcome::Stopped:
          result.stopped = true;
          return result;
      }
    }
  }
  for (size_t k = trail; k > 0; --k) {
    matches.emplace_back(posA[posA.size() - k], posB[posB.size() - k]);
  }

  if (gaveUp) {
    result.bounded = true;
    result.common += static_cast<uint32_t>(multisetCommon);
    AddHunk(result.steps, a.size() - multisetCommon, b.size() - multisetCommon);
    if (script != nullptr) {
      script->Clear();
      AddBoundedHunk(*script, a, b, head, keyCount);
    }
    return result;
  }
  size_t nextA = 0, nextB = 0;
  for (const auto& [i, j] : matches) {
    AddHunk(result.steps, script, head + nextA, i - nextA, head + nextB, j - nextB);
    nextA = i + 1;
    nextB = j + 1;
  }
  AddHunk(result.steps, script, head + nextA, a.size() - nextA, head + nextB, b.size() - nextB);
  result.common += static_cast<uint32_t>(matches.size());
  return result;
}
