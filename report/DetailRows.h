// A comparison's details as result tables (ReportTable.h): which lines each
// modified file's steps were counted on.
#pragma once

#include <cstddef>

#include "diff/Details.h"
#include "diff/DiffCounter.h"
#include "report/ReportTable.h"

constexpr size_t kDetailColumnCount = 6;

// Field indexes: ファイル, 旧行, 新行, 種別, 旧テキスト, 新テキスト.
enum DetailColumn : size_t {
  kDetailColFile, kDetailColOldLine, kDetailColNewLine, kDetailColKind, kDetailColOldText, kDetailColNewText,
};

// The table "差分明細" of `entries`: one row per counted step of every entry
// with details, in the entries' order, each hunk's lines in order (a changed
// line's OLD and NEW text side by side); no totals row. The rows are read
// back from `spool` a file at a time, as they are asked for in order (asked
// out of order, a file is read again). Holds references to both.
CReportTable DetailsTable(const CDiffFileList& entries, const CDetailsSpool& spool);

// Whether a row of a comparison has details to show: a modified or moved and
// modified entry.
bool HasDetails(const CDiffFile& entry);
