// The numbers and the status that the comparison of two versions of a file
// produces.
#pragma once

#include <cstdint>
#include <string_view>

// The steps of one file, or of a whole comparison, split by kind of change.
struct CDiffSteps {
  uint32_t added = 0;
  uint32_t changed = 0;
  uint32_t deleted = 0;

  CDiffSteps& operator+=(const CDiffSteps& other) {
    added += other.added;
    changed += other.changed;
    deleted += other.deleted;
    return *this;
  }
  bool operator==(const CDiffSteps&) const = default;
};

// What happened to a file between the two versions.
enum class DiffStatus {
  Added,      // only in NEW
  Deleted,    // only in OLD
  Modified,   // in both, with different lines
  Unchanged,  // in both, with the same decoded lines
  // On one side only, under a folder the other side could not read: whether
  // it was added or deleted is unknown, so it adds no steps.
  NotCompared,
  // In both, left out as generated code on one side only (it became, or
  // stopped being, generated): neither added nor deleted, and no steps.
  Excluded,
  // Only in OLD under one path and only in NEW under another, with the same
  // effective lines: no steps.
  Moved,
  // The same, with lines changed but enough in common to be one file moved
  // (see Moves.h): the steps of a modified file.
  MovedModified,
};

// The status as shown to the user: "追加", "削除", "変更", "同一", "比較不可", "除外",
// "移動", "移動・変更".
std::u16string_view DiffStatusText(DiffStatus status);
// The status as named in JSON: "added", "deleted", "modified", "unchanged",
// "not_compared", "excluded", "moved", "moved_modified".
std::string_view DiffStatusName(DiffStatus status);
