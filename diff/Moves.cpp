#include "diff/Moves.h"

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

// A file's signature: its keys hashed once and spread over kSignature bins
// by the hash's top bits, each bin keeping the least hash that fell in it
// (one hash per key, not one per key and bin). Two files share a bin's value
// with the odds of the share of distinct keys they have in common, so files
// alike meet in some bucket. A bin no key fell in (a small file) holds
// kEmptyBin and meets nothing.
constexpr size_t kSignature = 32;
// A bucket that many files share says little (a line every file has): it
// picks no candidates, which keeps the cost linear in the files.
constexpr size_t kBucketMost = 256;
// The candidates of one OLD file confirmed by the edit script, the most
// buckets shared first.
constexpr size_t kCandidatesMost = 16;
// The work of one candidate's edit script; past it the bounded comparison
// decides (see CompareKeys).
constexpr uint64_t kPairWork = kMovePairWork;

uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

using Signature = std::array<uint64_t, kSignature>;
constexpr uint64_t kEmptyBin = UINT64_MAX;
static_assert((kSignature & (kSignature - 1)) == 0, "bins are picked by the hash's top bits");
constexpr int kBinShift = 64 - std::countr_zero(kSignature);

Signature MakeSignature(const std::vector<CHash128>& keys) {
  Signature sig;
  sig.fill(kEmptyBin);
  for (const CHash128& key : keys) {
    const uint64_t h = Mix(key.low + 0x9e3779b97f4a7c15ULL);
    uint64_t& bin = sig[h >> kBinShift];
    bin = std::min(bin, h);
  }
  return sig;
}

// One side's file that may be paired.
struct Side {
  size_t entry;  // index in the list
  LanguageId language;
  CMoveKeys* keys;
  const std::string* path;
  bool paired = false;
};

struct Candidate {
  uint32_t oldIndex;
  uint32_t newIndex;
  uint32_t common;
  uint32_t larger;
  CDiffSteps steps;
  bool bounded;
};

// Whether a NEW file may have `need` keys in common with OLD's, counted as
// multisets (no edit script finds more): OLD's keys are numbered in `table`,
// each number counted in oldCount; a number past those is a key of another
// NEW file numbered since, not OLD's. `left` is scratch. Stops as soon as the
// answer is known.
bool MayShare(const CHashKeyTable& table, const std::vector<uint32_t>& oldCount,
              const std::vector<CHash128>& newKeys, uint64_t need, std::vector<uint32_t>& left) {
  if (need == 0) return true;
  if (newKeys.size() < need) return false;
  left.assign(oldCount.begin(), oldCount.end());
  uint64_t common = 0;
  for (size_t j = 0; j < newKeys.size(); ++j) {
    const uint32_t k = table.Find(newKeys[j]);
    if (k < left.size() && left[k] != 0) {
      --left[k];
      if (++common == need) return true;
    } else if (common + (newKeys.size() - j - 1) < need) {
      return false;  // too few keys left to reach it
    }
  }
  return false;
}

bool AtLeast(uint64_t common, uint64_t larger, uint32_t threshold) {
  return common * 100 >= uint64_t{threshold} * larger;
}

// The fewest lines in common that AtLeast takes.
uint64_t Least(uint64_t larger, uint32_t threshold) {
  return (uint64_t{threshold} * larger + 99) / 100;
}

}  // namespace

CHash128 KeysDigest(std::span<const CHash128> keys) {
  const XXH128_hash_t h = XXH3_128bits(keys.data(), keys.size_bytes());
  return {h.low64, h.high64};
}

CMovePlan PrepareMoves(CDiffFileList& entries, const CMoveOptions& options) {
  CMovePlan plan;
  plan.enabled = options.enabled;
  plan.threshold = std::clamp<uint32_t>(options.threshold, 1, 100);
  if (!plan.enabled) return plan;
  auto languageOf = [](const CDiffFile& e) { return (e.m_new != nullptr ? e.m_new : e.m_old)->m_language; };
  std::map<LanguageId, std::pair<size_t, size_t>> sides;  // added, deleted
  for (const CDiffFile& entry : entries) {
    if (entry.m_status == DiffStatus::Added) ++sides[languageOf(entry)].first;
    else if (entry.m_status == DiffStatus::Deleted) ++sides[languageOf(entry)].second;
  }
  size_t eligible = 0;
  for (const auto& [language, counts] : sides) {
    if (counts.first != 0 && counts.second != 0) eligible += counts.first + counts.second;
  }
  plan.limited = eligible > options.maxFiles;
  for (CDiffFile& entry : entries) {
    if (entry.m_status != DiffStatus::Added && entry.m_status != DiffStatus::Deleted) continue;
    const auto& counts = sides[languageOf(entry)];
    if (counts.first == 0 || counts.second == 0) continue;
    entry.m_moveKeys = std::make_shared<CMoveKeys>();
    entry.m_moveKeys->exactOnly = plan.limited;
  }
  return plan;
}

void PairMoves(CDiffFileList& entries, const CMovePlan& plan, const CompareLimits& limits) {
  auto letGo = [&entries] {
    for (CDiffFile& entry : entries) entry.m_moveKeys = nullptr;
  };
  if (!plan.enabled) return letGo();
  std::vector<Side> olds, news;
  for (size_t i = 0; i < entries.size(); ++i) {
    CDiffFile& entry = entries[i];
    if (entry.m_moveKeys == nullptr || entry.m_moveKeys->count == 0 || !entry.m_hasSteps) continue;
    if (entry.m_status == DiffStatus::Deleted) {
      olds.push_back({i, entry.m_old->m_language, entry.m_moveKeys.get(), &entry.m_relativePath, false});
    } else if (entry.m_status == DiffStatus::Added) {
      news.push_back({i, entry.m_new->m_language, entry.m_moveKeys.get(), &entry.m_relativePath, false});
    }
  }
  if (olds.empty() || news.empty()) return letGo();
  auto byPath = [](const Side& a, const Side& b) { return *a.path < *b.path; };
  std::sort(olds.begin(), olds.end(), byPath);
  std::sort(news.begin(), news.end(), byPath);

  std::vector<Candidate> pairs;
  // The same keys: zipped in path order within each group, as taking the
  // pairs by path would.
  using ExactKey = std::tuple<LanguageId, uint64_t, uint64_t, uint32_t>;
  std::map<ExactKey, std::pair<std::vector<uint32_t>, std::vector<uint32_t>>> exact;
  auto exactKey = [](const Side& s) {
    return ExactKey{s.language, s.keys->digest.low, s.keys->digest.high, s.keys->count};
  };
  for (uint32_t i = 0; i < olds.size(); ++i) exact[exactKey(olds[i])].first.push_back(i);
  for (uint32_t i = 0; i < news.size(); ++i) exact[exactKey(news[i])].second.push_back(i);
  for (const auto& [key, group] : exact) {
    const size_t n = std::min(group.first.size(), group.second.size());
    for (size_t k = 0; k < n; ++k) {
      const uint32_t count = std::get<3>(key);
      pairs.push_back({group.first[k], group.second[k], count, count, {}, false});
      olds[group.first[k]].paired = true;
      news[group.second[k]].paired = true;
    }
  }

  if (plan.threshold < 100) {
    // NEW's files by signature value, one bucket set per hash function.
    std::vector<Signature> newSigs(news.size());
    std::vector<std::unordered_map<uint64_t, std::vector<uint32_t>>> buckets(kSignature);
    for (uint32_t j = 0; j < news.size(); ++j) {
      if (news[j].paired || news[j].keys->exactOnly) continue;
      newSigs[j] = MakeSignature(news[j].keys->keys);
      for (size_t h = 0; h < kSignature; ++h) {
        if (newSigs[j][h] == kEmptyBin) continue;
        buckets[h][newSigs[j][h] ^ Mix(static_cast<uint64_t>(news[j].language) + h)].push_back(j);
      }
    }
    // Buckets shared with the OLD file in hand, per NEW file, and the NEW
    // files that share any.
    std::vector<uint32_t> hits(news.size(), 0);
    std::vector<uint32_t> met;
    std::vector<std::pair<uint32_t, uint32_t>> ranked;  // hits, NEW index
    std::vector<uint32_t> oldNumbers, newNumbers, oldCount, left;
    CHashKeyTable table;
    CompareLimits pairLimits = limits;
    pairLimits.maxWork = std::min(limits.maxWork, kPairWork);
    for (uint32_t i = 0; i < olds.size(); ++i) {
      Side& old = olds[i];
      if (old.paired || old.keys->exactOnly) continue;
      if (limits.stopped && limits.stopped()) return letGo();
      const Signature sig = MakeSignature(old.keys->keys);
      met.clear();
      for (size_t h = 0; h < kSignature; ++h) {
        if (sig[h] == kEmptyBin) continue;
        const auto found = buckets[h].find(sig[h] ^ Mix(static_cast<uint64_t>(old.language) + h));
        if (found == buckets[h].end() || found->second.size() > kBucketMost) continue;
        for (uint32_t j : found->second) {
          if (hits[j]++ == 0) met.push_back(j);
        }
      }
      ranked.clear();
      for (const uint32_t j : met) {
        const uint32_t n = std::exchange(hits[j], 0);
        const uint32_t a = old.keys->count, b = news[j].keys->count;
        // No more lines in common than the smaller file has.
        if (!AtLeast(std::min(a, b), std::max(a, b), plan.threshold)) continue;
        ranked.emplace_back(n, j);
      }
      // Most shared first; then NEW's path (the index is in path order).
      std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) {
        return x.first != y.first ? x.first > y.first : x.second < y.second;
      });
      if (ranked.size() > kCandidatesMost) ranked.resize(kCandidatesMost);
      if (ranked.empty()) continue;
      // Confirmed in NEW's path order, so that nothing hangs on the hash map's order.
      std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
      // OLD's keys are numbered once for all its candidates. A candidate's
      // keys are looked up in that table to bound the lines in common; only
      // one that may reach the threshold is numbered in the same table for
      // the edit script, which looks at no more than which numbers are equal.
      table.Reset();
      oldNumbers.clear();
      table.Number(old.keys->keys, oldNumbers);
      oldCount.assign(table.Size(), 0);
      for (const uint32_t k : oldNumbers) ++oldCount[k];
      for (const auto& [n, j] : ranked) {
        Side& other = news[j];
        const uint32_t larger = std::max(old.keys->count, other.keys->count);
        if (!MayShare(table, oldCount, other.keys->keys, Least(larger, plan.threshold), left)) continue;
        newNumbers.clear();
        table.Number(other.keys->keys, newNumbers);
        const CKeyComparison result = CompareKeys(oldNumbers, newNumbers, pairLimits);
        if (result.stopped) return letGo();
        if (!AtLeast(result.common, larger, plan.threshold)) continue;
        pairs.push_back({i, j, result.common, larger, result.steps, result.bounded});
      }
    }
    // Most similar first, then OLD's path, then NEW's.
    std::sort(pairs.begin(), pairs.end(), [](const Candidate& x, const Candidate& y) {
      const uint64_t left = uint64_t{x.common} * y.larger, right = uint64_t{y.common} * x.larger;
      if (left != right) return left > right;
      return x.oldIndex != y.oldIndex ? x.oldIndex < y.oldIndex : x.newIndex < y.newIndex;
    });
  }
  for (Side& side : olds) side.paired = false;
  for (Side& side : news) side.paired = false;

  std::vector<bool> takenOut(entries.size(), false);
  for (const Candidate& pair : pairs) {
    Side& old = olds[pair.oldIndex];
    Side& side = news[pair.newIndex];
    if (old.paired || side.paired) continue;
    old.paired = side.paired = true;
    CDiffFile& oldEntry = entries[old.entry];
    CDiffFile& entry = entries[side.entry];
    const bool same = pair.common == pair.larger;
    entry.m_old = oldEntry.m_old;
    entry.m_oldPath = oldEntry.m_relativePath;
    entry.m_status = same ? DiffStatus::Moved : DiffStatus::MovedModified;
    entry.m_steps = same ? CDiffSteps{} : pair.steps;
    entry.m_bounded = !same && pair.bounded;
    entry.m_hasSteps = true;
    entry.m_similarity = static_cast<uint32_t>(uint64_t{pair.common} * 100 / pair.larger);
    takenOut[old.entry] = true;
  }
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].m_moveKeys = nullptr;
    if (takenOut[i]) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
}
