// The sheet "集計" (Summary.h) on the workbook writer.
#pragma once

#include "report/ExcelControl.h"
#include "report/Summary.h"

// Writes `summary` as the sheet "集計" after the last sheet: the numbers of
// files, then each table under its title (a heading row, a row per name, a
// totals row of SUM formulas carrying their results), ruled and in the count
// format, and below them the chart of the table by language.
void WriteSummarySheet(CExcelControl& excel, const CSummary& summary);
