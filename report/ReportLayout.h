// What each row of the result holds: the headings, the texts of one record's
// row, and the split of a path into folder and file name. The workbook, and
// the command-line program's table, JSON and CSV, are all made from these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ItemFile.h"
#include "report/ExcelControl.h"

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

// Sums over the counted records: the counts and the sizes.
struct Totals {
  uint64_t files = 0, counted = 0;
  CStepTotals counts;
  uint64_t size = 0;
  void Add(const CItemFile& item);
};

// The values of the count columns (lines to size), in column order.
constexpr size_t kCountColumns = kColSize - kColLines + 1;
template <class T>
std::array<uint64_t, kCountColumns> CountColumns(const CBasicStepCounts<T>& counts, uint64_t size) {
  return {counts.lines, counts.effectiveLines, counts.effectiveChars, counts.commentLines,
          counts.blankLines, size};
}

// The typed values of record `index`'s row, as the workbook holds them:
// the index and counts as numbers, the date-times as date serials ("Invalid
// DateTime" stays text), everything else as text.
std::array<CCellValue, kColumnCount> RowValues(uint32_t index, const CItemFile& item);

class CExcelControl;
// Builds the result sheet of `files` (at least one record): formats, the
// block of headings and rows, the totals row, the grid, frozen headings, the
// sheet name, fitted columns and A1 selected. Rows beyond the sheet's size go
// on to continuation sheets built the same way; the totals row comes after
// the last file row and adds up all of them. Sheet 1 is current at the end.
void BuildReport(CExcelControl& excel, const CItemFileList& files);

// Width of a text in terminal columns: East Asian wide and full-width
// characters take two.
size_t DisplayWidth(std::u16string_view text);
