// The result sheet, written by the workbook writer from the rows of
// ReportRows.h: which column holds what and how it is shown. The table
// around the rows (totals row, continuation sheets) is TableSheets.h's.
#pragma once

#include <array>
#include <cstdint>

#include "engine/ItemFile.h"
#include "report/ExcelControl.h"
#include "report/ReportRows.h"

// The typed values of record `index`'s row, as the workbook holds them:
// the index and counts as numbers, the date-times as date serials ("Invalid
// DateTime" stays text), everything else as text.
std::array<CCellValue, kColumnCount> RowValues(uint32_t index, const CItemFile& item);

// Writes the result sheet of `files` after the last sheet (TableSheets.h):
// formats, the headings and rows, the totals row, the grid, frozen
// headings, the sheet name, fitted columns and A1 selected. Rows beyond the
// sheet's size go on to continuation sheets written the same way; the totals
// row comes after the last file row and adds up all of them (zeros for an
// empty list).
void BuildReport(CExcelControl& excel, const CItemFileList& files);
