// The workbook of a comparison: the diff sheet "差分カウント結果" (one row per
// entry of DiffRows.h, a totals row, continuation sheets for rows beyond a
// sheet's size), then NEW's count sheet exactly as BuildReport makes it.
#pragma once

#include "diff/DiffCounter.h"
#include "engine/ItemFile.h"
#include "report/ExcelControl.h"

// Builds the comparison workbook of `entries` and NEW's found-file list
// `newFiles` (either may be empty, not both). Sheet 1 is current at the end.
void BuildDiffReport(CExcelControl& excel, const CDiffFileList& entries, const CItemFileList& newFiles);
