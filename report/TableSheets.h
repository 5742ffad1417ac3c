// The layout that the count sheet and the diff sheet share: a heading row,
// one row per item, a totals row of SUM formulas, the grid, number formats,
// frozen heading and fitted columns, and continuation sheets ("name (2)",
// ...) for rows beyond a sheet's size. The caller says which columns hold
// what; XlsxWriter.cpp makes one such layout of each result table.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/ExcelControl.h"

// The number format of counts, and the text a count shows in it: the digits
// grouped in threes (1234567 -> "1,234,567 ").
extern const char16_t* const kCountFormat;
std::string ShownCount(double value);

// A run of columns that share a number format.
struct CColumnBand {
  int32_t firstColumn = 0, lastColumn = 0;  // sheet columns, from 1
  const char16_t* format = nullptr;
  CExcelControl::ShownNumber shown = nullptr;
  bool totalsRow = false;  // the format also covers the totals row
};

struct CTableLayout {
  std::u16string name;  // of the first sheet; continuation sheets add " (2)", " (3)", ...
  std::string pageHeader;  // every sheet's printed header (CExcelControl::SetPageHeader); empty for none
  std::span<const std::u16string_view> headings;
  // Given in this order, each over the item rows of every sheet.
  std::span<const CColumnBand> bands;
  int32_t firstSum = 0, lastSum = 0;  // the sheet columns the totals row adds up
  bool totalsRow = true;  // false: the last item row ends the table
  // The widest each column is fitted to before its texts wrap, from column
  // 1 on (CExcelControl::WrapColumn); 0 or none: no limit.
  std::span<const uint8_t> wrapWidths;
  // Appends the values of item row `index` (counted from 1) to `row`, which
  // comes empty.
  std::function<void(uint32_t index, std::vector<CCellValue>& row)> rowValues;
  // True for an item row that is hidden (still added up); null: none is.
  std::function<bool(uint32_t index)> rowHidden;
};

// Writes the sheets of a table of `items` rows after the last sheet, the
// item rows straight from `rowValues` as they are asked for. The totals row
// comes after the last item row and adds up every sheet, its cells carrying
// their results, added up as the rows go by; without items it holds zeros. A
// sheet too small for any item row keeps the one sheet, cut to its size.
// Stops early once the save has failed or is cancelled.
void BuildTableSheets(CExcelControl& excel, const CTableLayout& layout, size_t items);
