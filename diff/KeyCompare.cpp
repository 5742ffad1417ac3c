#include "diff/KeyCompare.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <functional>
#include <unordered_map>

// The edit script comes from dtl (Debian's libdtl-dev, header only), which
// computes a shortest edit script by the O(NP) method of Wu, Manber, Myers
// and Miller. It was chosen over libgit2's xdiff (git_diff_buffers with
// GIT_DIFF_MINIMAL): before its search xdiff drops a line that matches many
// lines of the other side when the lines around it match nothing, and
// MINIMAL leaves that in place. Nine lines with one "break;" in the middle
// against five "break;" lines come out as 9 deleted and 5 added instead of
// 8 and 4; on 20,000 random pairs of up to 40 lines over 1 to 6 distinct
// lines, xdiff missed the minimum twice while dtl matched a brute-force
// longest common subsequence every time. DiffTest repeats the dtl half of
// that check and holds the "break;" file. xdiff with MINIMAL also has no
// bound on its work (100,000 shuffled lines took a minute).
//
// dtl gives up minimality in one place: when its table of path points holds
// MAX_CORDINATES_SIZE (2,000,000) entries, it restarts the search from the
// furthest point it reached. Its search for a script that deletes P keys of
// the shorter side makes (P + 1)(P + 1 + the difference in length) such
// entries: with equal lengths it gives up past about 1,400 deletions, far
// more than ordinary files have once their common start and end and the
// keys without a partner are set aside (as below). A restart is the only time dtl builds a key sequence from an
// iterator range; CKeySequence notes it and comes out empty, which ends the
// run at once, and the pair falls back to the bounded comparison. So does a
// run that makes more comparisons than allowed: dtl cannot be stopped from
// outside, and memory it holds would leak if an exception left it, so from
// then on the comparator finds no key equal to another, and the run goes on
// only until its table is full (at most MAX_CORDINATES_SIZE more steps,
// none of them a comparison).

namespace {

// How far the run in hand may go; the comparator and the key sequence share it.
struct CRunBudget {
  uint64_t comparisonsLeft = 0;
  bool gaveUp = false;
};
thread_local CRunBudget* t_budget = nullptr;

class CBudgetCompare : public dtl::Compare<uint32_t> {
 public:
  CBudgetCompare() = default;
  explicit CBudgetCompare(CRunBudget* budget) : m_budget(budget) {}
  bool impl(const uint32_t& a, const uint32_t& b) const override {
    if (m_budget->gaveUp) return false;
    if (m_budget->comparisonsLeft == 0) {
      m_budget->gaveUp = true;
      return false;
    }
    --m_budget->comparisonsLeft;
    return a == b;
  }

 private:
  CRunBudget* m_budget = nullptr;
};

// The sequence type dtl works on. dtl builds one from an iterator range only
// when it restarts a full search (see above): the run is then given up, and
// the rest of the input comes out empty, which leaves dtl nothing to do.
class CKeySequence : public std::vector<uint32_t> {
 public:
  CKeySequence() = default;
  template <class It>
  CKeySequence(It, It) {
    if (t_budget != nullptr) t_budget->gaveUp = true;
  }
};

// Sets the budget of the run in hand for the key sequences, on every way out.
class CBudgetScope {
 public:
  explicit CBudgetScope(CRunBudget* budget) : m_saved(t_budget) { t_budget = budget; }
  ~CBudgetScope() { t_budget = m_saved; }
  CBudgetScope(const CBudgetScope&) = delete;
  CBudgetScope& operator=(const CBudgetScope&) = delete;

 private:
  CRunBudget* m_saved;
};

// Follows dtl's edit script and notes the positions of the matched keys.
struct CScriptWalk {
  const uint32_t* posA;  // position of each searched key of OLD
  const uint32_t* posB;
  std::vector<std::pair<uint32_t, uint32_t>>& matches;
  size_t i = 0, j = 0;

  void Step(dtl::edit_t type) {
    if (type == dtl::SES_DELETE) {
      ++i;
    } else if (type == dtl::SES_ADD) {
      ++j;
    } else {
      matches.emplace_back(posA[i++], posB[j++]);
    }
  }
};

// The functor dtl's storeSES hands each step of the script to.
template <typename Step, typename Walk>
class CScriptStep {
 public:
  explicit CScriptStep(Walk& walk) : m_walk(&walk) {}
  void operator()(const Step& step) const { m_walk->Step(step.second.type); }

 private:
  Walk* m_walk;
};

constexpr size_t kLargeSearch = 100000;

void AddHunk(CDiffSteps& steps, size_t deleted, size_t inserted) {
  const size_t changed = std::min(deleted, inserted);
  steps.changed += static_cast<uint32_t>(changed);
  steps.deleted += static_cast<uint32_t>(deleted - changed);
  steps.added += static_cast<uint32_t>(inserted - changed);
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
                           const CompareLimits& limits) {
  CKeyComparison result;

  // The common start and end belong to some minimal script: match them first.
  size_t head = 0;
  while (head < oldKeys.size() && head < newKeys.size() && oldKeys[head] == newKeys[head]) ++head;
  size_t tail = 0;
  while (tail < oldKeys.size() - head && tail < newKeys.size() - head &&
         oldKeys[oldKeys.size() - 1 - tail] == newKeys[newKeys.size() - 1 - tail]) {
    ++tail;
  }
  std::span<const uint32_t> a = oldKeys.subspan(head, oldKeys.size() - head - tail);
  std::span<const uint32_t> b = newKeys.subspan(head, newKeys.size() - head - tail);
  result.common = static_cast<uint32_t>(head + tail);
  if (a.empty() || b.empty()) {
    AddHunk(result.steps, a.size(), b.size());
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
  countA = {};
  countB = {};
  if (seqA.empty() || seqB.empty()) {
    AddHunk(result.steps, a.size(), b.size());
    return result;
  }

  // Without the keys that have no partner, more of the start and end may be
  // common: match those too, and search only what lies between.
  std::vector<std::pair<uint32_t, uint32_t>> matches;  // positions in a and b
  size_t lead = 0;
  while (lead < seqA.size() && lead < seqB.size() && seqA[lead] == seqB[lead]) ++lead;
  size_t trail = 0;
  while (trail < seqA.size() - lead && trail < seqB.size() - lead &&
         seqA[seqA.size() - 1 - trail] == seqB[seqB.size() - 1 - trail]) {
    ++trail;
  }
  for (size_t k = 0; k < lead; ++k) matches.emplace_back(posA[k], posB[k]);

  CRunBudget budget{limits.maxComparisons, false};
  if (lead + trail < seqA.size() && lead + trail < seqB.size()) {
    CKeySequence midA, midB;
    midA.assign(seqA.begin() + static_cast<std::ptrdiff_t>(lead),
                seqA.end() - static_cast<std::ptrdiff_t>(trail));
    midB.assign(seqB.begin() + static_cast<std::ptrdiff_t>(lead),
                seqB.end() - static_cast<std::ptrdiff_t>(trail));
    seqA = {};
    seqB = {};
    CBudgetScope scope(&budget);
    dtl::Diff<uint32_t, CKeySequence, CBudgetCompare> diff(midA, midB, CBudgetCompare(&budget));
    // A large search may fill the path table: have it made whole at once
    // rather than grown (and copied) on the way.
    if (midA.size() + midB.size() > kLargeSearch) diff.onHuge();
    midA = {};
    midB = {};
    diff.compose();
    if (!budget.gaveUp) {
      CScriptWalk walk{posA.data() + lead, posB.data() + lead, matches};
      diff.storeSES<CScriptWalk, CScriptStep>(walk);
    }
  }
  for (size_t k = trail; k > 0; --k) {
    matches.emplace_back(posA[posA.size() - k], posB[posB.size() - k]);
  }

  if (budget.gaveUp) {
    result.bounded = true;
    result.common += static_cast<uint32_t>(multisetCommon);
    AddHunk(result.steps, a.size() - multisetCommon, b.size() - multisetCommon);
    return result;
  }
  size_t nextA = 0, nextB = 0;
  for (const auto& [i, j] : matches) {
    AddHunk(result.steps, i - nextA, j - nextB);
    nextA = i + 1;
    nextB = j + 1;
  }
  AddHunk(result.steps, a.size() - nextA, b.size() - nextB);
  result.common += static_cast<uint32_t>(matches.size());
  return result;
}
