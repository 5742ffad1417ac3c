// A count's table (ReportTable.h): one row per found file, its columns and
// headings, the fields only the JSON shows, the totals, and the split of a
// path into folder and file name. Nothing here knows an output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ItemFile.h"
#include "engine/StepCounts.h"
#include "report/ReportTable.h"

constexpr size_t kColumnCount = 13;

// Field indexes: the columns (A to M), then the fields only the JSON shows:
// a row's, then the totals'.
enum Column : size_t {
  kColIndex, kColFolder, kColFile, kColEncoding, kColLanguage,
  kColLines, kColEffectiveLines, kColEffectiveChars, kColCommentLines, kColBlankLines, kColSize,
  kColModified, kColCounted,
  kFieldPath = kColumnCount, kFieldPathBytes, kFieldIsCounted, kFieldReason, kFieldCommentChars, kFieldMixedLines,
  kFieldFiles, kFieldCountedFiles,
  kFieldCount
};

// The text before the last "/" (empty when there is none).
std::u16string SplitFolder(std::u16string_view path);
// The text after the last "/"; the whole path when there is none; empty when
// the path ends in "/".
std::u16string SplitFileName(std::u16string_view path);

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

// Fills the cells of `item`'s row, numbered `index`. A record that was not
// counted has empty counts, size and times, and its encoding is empty with
// the mark "(未カウント: reason)".
void FillRecordRow(size_t index, const CItemFile& item, CTableRow& row);

// The fields and the JSON object of a record's row, which a comparison's
// sides share (without the index).
std::span<const CTableColumn> RecordFields();
std::span<const CJsonMember> RecordJson();

// The table "カウント結果" of `files` in found order, without the records
// left out as generated code (they are in `excluded`); the JSON also lists
// `skipped` and `excluded`. Holds references to all three.
CReportTable CountTable(const CItemFileList& files, const CSkippedFolderList* skipped = nullptr,
                        const CExcludedList* excluded = nullptr);
