// The workbook of a comparison: the diff sheet "差分カウント結果" (one row per
// entry of DiffRows.h, a totals row, continuation sheets for rows beyond a
// sheet's size, all as TableSheets.h lays out a table), then NEW's count
// sheet exactly as BuildReport makes it.
#pragma once

#include <array>
#include <cstdint>

#include "diff/DiffCounter.h"
#include "engine/ItemFile.h"
#include "report/DiffRows.h"
#include "report/ExcelControl.h"

// The typed values of entry `index`'s row: the texts of DiffRowTexts, with
// the index, the effective lines, the steps and the lines as numbers; a text
// that is empty there is an empty cell here.
std::array<CCellValue, kDiffColumnCount> DiffRowValues(uint32_t index, const CDiffFile& entry);

// Writes the comparison workbook of `entries` and NEW's found-file list
// `newFiles` after the last sheet: the diff sheets, then NEW's count
// sheets. When NEW has no files (everything was deleted) its count sheet is
// still there, with the heading and a totals row of zeros, so that a
// comparison's workbook always has the same sheets.
void BuildDiffReport(CExcelControl& excel, const CDiffFileList& entries, const CItemFileList& newFiles);
