// A comparison's table (ReportTable.h): one row per entry, its columns and
// headings, each side as a child row of a count's fields (ReportRows.h), the
// fields only the JSON shows, and the totals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diff/DiffCounter.h"
#include "report/ReportTable.h"

constexpr size_t kDiffColumnCount = 16;

// Field indexes: the columns (A to P), then the fields only the JSON shows:
// a row's, then the totals' (files per status).
enum DiffColumn : size_t {
  kDiffColIndex, kDiffColFolder, kDiffColFile, kDiffColStatus, kDiffColLanguage,
  kDiffColOldEncoding, kDiffColNewEncoding, kDiffColOldEffective, kDiffColNewEffective,
  kDiffColAdded, kDiffColChanged, kDiffColDeleted, kDiffColOldLines, kDiffColNewLines,
  kDiffColNote, kDiffColOldPath,
  kDiffFieldPath = kDiffColumnCount, kDiffFieldPathBytes, kDiffFieldStatus, kDiffFieldSimilarity, kDiffFieldBounded,
  kDiffFieldReason,
  kDiffFieldAdded, kDiffFieldDeleted, kDiffFieldModified, kDiffFieldUnchanged, kDiffFieldNotCompared, kDiffFieldExcluded,
  kDiffFieldMoved, kDiffFieldMovedModified,
  kDiffFieldCount
};

// The note of an entry whose steps come from the bounded comparison: the
// numbers are an estimate, not those of a minimal edit script.
inline constexpr std::u16string_view kBoundedNote = u"概算（最小の編集手順ではない）";

// The 備考 of an entry: why it was not compared (NotComparedText), why it
// was left out (ExcludedText), the bounded note, or nothing.
std::u16string DiffNote(const CDiffFile& entry);

// The language of an entry: NEW's, or OLD's for a file only in OLD.
std::u16string_view DiffLanguage(const CDiffFile& entry);

// Sums over a comparison: files per status, steps, and each side's
// effective lines and lines over its counted files.
struct DiffTotals {
  uint64_t files = 0;
  uint64_t added = 0, deleted = 0, modified = 0, unchanged = 0, notCompared = 0, excluded = 0;  // files per status
  uint64_t moved = 0, movedModified = 0;
  uint64_t addedSteps = 0, changedSteps = 0, deletedSteps = 0;
  uint64_t oldEffective = 0, newEffective = 0;
  uint64_t oldLines = 0, newLines = 0;
  void Add(const CDiffFile& entry);
};

// The table "差分カウント結果" of `entries`: folder and file come from the path
// relative to the compared folders; a side without the file, or not
// counted, has empty encoding and counts (a side not counted is marked as a
// count marks it); an entry without steps (a side could not be counted, or
// not compared) has empty steps; then DiffNote, and last OLD's path of a
// moved file (empty for any other). The totals' status cell counts the moved files. The JSON also
// lists `skipped`, and `excluded` (what the comparison left out on
// purpose). With `details`, the table gives each modified entry's hunks
// (CReportTable::details). Holds references to all four.
CReportTable DiffTable(const CDiffFileList& entries, const CSkippedFolderList* skipped = nullptr,
                       const CExcludedList* excluded = nullptr, const CDetailsSpool* details = nullptr);

// Marks the rows of `entries` that are unchanged (同一) as hidden in their
// table `table` (ReportTable.h: the workbook hides them, the other outputs
// leave them out); the totals still count them.
void HideUnchanged(CReportTable& table, const CDiffFileList& entries);
