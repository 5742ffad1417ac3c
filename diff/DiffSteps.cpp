/*
 * Maps each status to fixed text through two independent switches that share no state; the views
 * point at string literals, so they stay valid for the whole run and callers free nothing.
 */
#include "diff/DiffSteps.h"

std::u16string_view DiffStatusText(DiffStatus status) {
  switch (status) {
    case DiffStatus::Added: return u"追加";
    case DiffStatus::Deleted: return u"削除";
    case DiffStatus::Modified: return u"変更";
    case DiffStatus::Unchanged: return u"同一";
    case DiffStatus::NotCompared: return u"比較不可";
    case DiffStatus::Excluded: return u"除外";
    case DiffStatus::Moved: return u"移動";
    case DiffStatus::MovedModified: return u"移動・変更";
  }
  // Reached only by a value outside the enumerators, such as a bad cast: gives an empty view. With
  // no default label, compilers can warn when a new status lacks a case.
  return {};
}

std::string_view DiffStatusName(DiffStatus status) {
  switch (status) {
    case DiffStatus::Added: return "added";
    case DiffStatus::Deleted: return "deleted";
    case DiffStatus::Modified: return "modified";
    case DiffStatus::Unchanged: return "unchanged";
    case DiffStatus::NotCompared: return "not_compared";
    case DiffStatus::Excluded: return "excluded";
    case DiffStatus::Moved: return "moved";
    case DiffStatus::MovedModified: return "moved_modified";
  }
  return {};
}
