// Files moved or renamed between the two versions.
//
// After pairing by path, a file only in OLD and a file only in NEW may be one
// file moved. They are paired by their effective lines' keys, within one
// language (different extensions of one family are different languages):
//   - the same keys in the same order: Moved, no steps;
//   - otherwise the keys they have in common in a minimal edit script, over
//     the larger file's effective lines, at least the threshold: MovedModified,
//     with the steps of a modified file.
// Each file goes into at most one pair; pairs are taken from the most similar
// down, ties by OLD's path then NEW's, so that the result depends on neither
// the threads nor the order the files were found in. A file without effective
// lines is never paired by content. The keys are of the decoded text: a file
// moved and stored in another encoding is still moved.
//
// Candidates come from a signature of each file's keys (a MinHash), not from
// every OLD file against every NEW one, and are confirmed by the edit script.
// Past a bound on the files to pair, only files with the same keys are paired,
// and the result says it was limited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "diff/DiffCounter.h"

struct CMoveOptions {
  bool enabled = true;
  uint32_t threshold = 50;  // percent, 1 to 100
  // One-sided files (both sides together, eligible ones only) beyond which
  // only files with the same keys are paired.
  size_t maxFiles = 100'000;
};

// The work one candidate pair's edit script may do (CompareLimits::maxWork).
constexpr uint64_t kMovePairWork = 50'000'000;

// The keys of one file longer than this are kept as their digest only.
constexpr size_t kMoveKeysPerFile = 200'000;

// The digest of a sequence of keys.
CHash128 KeysDigest(std::span<const CHash128> keys);

struct CMovePlan {
  bool enabled = false;
  uint32_t threshold = 50;
  bool limited = false;  // only the same keys are paired: too many files
};

// Before counting: gives each Added or Deleted entry of a language that has
// files on both sides its CMoveKeys, for Compare to fill.
CMovePlan PrepareMoves(CDiffFileList& entries, const CMoveOptions& options);

// After counting: pairs the one-sided entries that were given keys. A pair
// becomes NEW's entry, with OLD's record and path; OLD's entry is taken out
// of the list. Every entry's keys are let go. `limits` bounds each pair's
// edit script and may stop the pairing (then nothing is paired).
void PairMoves(CDiffFileList& entries, const CMovePlan& plan, const CompareLimits& limits = {});
