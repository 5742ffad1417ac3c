// The seven counts of a file's lines, as one value: what the counter fills
// in, the record keeps, the report and the command line show, and totals add
// up.
//
// Every line is exactly one of blank, comment or effective; a mixed line is
// an effective line that also holds a comment. Characters are UTF-16 units.
#pragma once

#include <concepts>
#include <cstdint>

template <std::unsigned_integral T>
struct CBasicStepCounts {
  T lines = 0;           // every line
  T effectiveLines = 0;  // lines holding code
  T effectiveChars = 0;  // characters of the code
  T commentLines = 0;    // lines holding comment text and no code
  T blankLines = 0;      // lines of spaces and tabs only
  T commentChars = 0;    // characters of the comments
  T mixedLines = 0;      // effective lines that also hold a comment

  // Adds counts of the same or a narrower type: one file's counts add into
  // totals.
  template <std::unsigned_integral U>
    requires(sizeof(U) <= sizeof(T))
  CBasicStepCounts& operator+=(const CBasicStepCounts<U>& other) {
    lines += other.lines;
    effectiveLines += other.effectiveLines;
    effectiveChars += other.effectiveChars;
    commentLines += other.commentLines;
    blankLines += other.blankLines;
    commentChars += other.commentChars;
    mixedLines += other.mixedLines;
    return *this;
  }
  bool operator==(const CBasicStepCounts&) const = default;
};

// One file's counts: 32-bit, as a file of 4 GiB or more is not counted.
using CStepCounts = CBasicStepCounts<uint32_t>;
// Sums over many files.
using CStepTotals = CBasicStepCounts<uint64_t>;

// Records hold one of these each: it must stay seven plain counters.
static_assert(sizeof(CStepCounts) == 7 * sizeof(uint32_t));
