// What each row of a comparison holds: the columns of the diff sheet and
// their headings, the texts of one entry's row, and the totals. The diff
// sheet and the command-line program's diff table, JSON and CSV are all made
// from these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diff/DiffCounter.h"

constexpr size_t kDiffColumnCount = 15;

// Column indexes (A to O).
enum DiffColumn : size_t {
  kDiffColIndex, kDiffColFolder, kDiffColFile, kDiffColStatus, kDiffColLanguage,
  kDiffColOldEncoding, kDiffColNewEncoding, kDiffColOldEffective, kDiffColNewEffective,
  kDiffColAdded, kDiffColChanged, kDiffColDeleted, kDiffColOldLines, kDiffColNewLines,
  kDiffColNote,
};

// The note of an entry whose steps come from the bounded comparison: the
// numbers are an estimate, not those of a minimal edit script.
inline constexpr std::u16string_view kBoundedNote = u"概算（最小の編集手順ではない）";

// The 備考 of an entry: why it was not compared (NotComparedText), the
// bounded note, or nothing.
std::u16string DiffNote(const CDiffFile& entry);

extern const std::array<std::u16string_view, kDiffColumnCount> kDiffHeadings;

// The language of an entry: NEW's, or OLD's for a file only in OLD.
std::u16string_view DiffLanguage(const CDiffFile& entry);

// The texts of the row of entry `index` (counted from 1). Folder and file
// come from the path relative to the compared folders. A side without the
// file, or not counted, has empty encoding and counts; an entry without
// steps (a side could not be counted, or not compared) has empty steps. The
// last column is DiffNote.
std::array<std::u16string, kDiffColumnCount> DiffRowTexts(uint32_t index, const CDiffFile& entry);

// Sums over a comparison: files per status, steps, and each side's
// effective lines and lines over its counted files.
struct DiffTotals {
  uint64_t files = 0;
  uint64_t added = 0, deleted = 0, modified = 0, unchanged = 0, notCompared = 0;  // files per status
  uint64_t addedSteps = 0, changedSteps = 0, deletedSteps = 0;
  uint64_t oldEffective = 0, newEffective = 0;
  uint64_t oldLines = 0, newLines = 0;
  void Add(const CDiffFile& entry);
};
