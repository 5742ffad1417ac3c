// The table of what a job left out on purpose (ReportTable.h): one row per
// excluded file or folder, in found order, with why. The workbook writes it
// as the sheet "除外ファイル" after the count sheets; the JSON as "excluded".
#pragma once

#include <cstddef>
#include <string>

#include "report/ReportTable.h"

enum ExcludedColumn : size_t {
  kExclColIndex, kExclColPath, kExclColKind, kExclColReason,
  kExclColumnCount,
  kExclFieldFolder = kExclColumnCount, kExclFieldPathBytes, kExclFieldRule, kExclFieldBy,
  kExclFieldCount
};

// What an entry's 理由 shows: "除外パターン: build/" or "生成コード: @generated".
std::u16string ExcludedReason(const CExcludedEntry& entry);

// How many of `excluded` are files and how many folders.
struct ExcludedCounts {
  size_t files = 0, folders = 0;
};
ExcludedCounts CountExcluded(const CExcludedList& excluded);

// The table "除外ファイル" of `excluded`. Holds a reference to it.
CReportTable ExcludedTable(const CExcludedList& excluded);
