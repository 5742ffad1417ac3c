// What each row of the result holds: the columns and their headings, the
// texts of one record's row, the totals, and the split of a path into folder
// and file name. The workbook's layout, and the command-line program's
// table, JSON and CSV, are all made from these; nothing here knows a sheet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ItemFile.h"
#include "engine/StepCounts.h"

constexpr size_t kColumnCount = 13;

// Column indexes (A to M).
enum Column : size_t {
  kColIndex, kColFolder, kColFile, kColEncoding, kColLanguage,
  kColLines, kColEffectiveLines, kColEffectiveChars, kColCommentLines, kColBlankLines, kColSize,
  kColModified, kColCounted,
};

extern const std::array<std::u16string_view, kColumnCount> kHeadings;

// The text before the last "/" (empty when there is none).
std::u16string SplitFolder(std::u16string_view path);
// The text after the last "/"; the whole path when there is none; empty when
// the path ends in "/".
std::u16string SplitFileName(std::u16string_view path);

// The 13 texts of the row of record `index` (counted from 1). A record that
// was not counted has empty encoding, counts, size and times.
std::array<std::u16string, kColumnCount> RowTexts(uint32_t index, const CItemFile& item);

// The values of the count columns (lines to size), in column order.
constexpr size_t kCountColumns = kColSize - kColLines + 1;
template <class T>
std::array<uint64_t, kCountColumns> CountColumns(const CBasicStepCounts<T>& counts, uint64_t size) {
  return {counts.lines, counts.effectiveLines, counts.effectiveChars, counts.commentLines,
          counts.blankLines, size};
}

// Sums over the counted records: the counts and the sizes.
struct Totals {
  uint64_t files = 0, counted = 0;
  CStepTotals counts;
  uint64_t size = 0;
  void Add(const CItemFile& item);
};
