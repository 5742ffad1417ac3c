#include "report/TableSheets.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/ItemFile.h"

const char16_t* const kCountFormat = u"#,##0_ ";

// The digits grouped in threes, then the room that "_ " keeps for a space.
std::string ShownCount(double value) {
  const std::string digits = std::to_string(static_cast<long long>(std::llround(std::fabs(value))));
  // Built forwards character by character: inserting into the digits makes
  // GCC 12 warn falsely (-Wrestrict) in optimised builds.
  std::string out;
  if (value < 0) out += '-';
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out + ' ';
}

namespace {

std::u16string Decimal(int64_t n) { return AsciiToU16(std::to_string(n)); }

// The R1C1 range of the item rows 2 to `lastRow` in column `column`.
std::u16string SumRange(int64_t lastRow, int32_t column) {
  const std::u16string c = u"C" + Decimal(column);
  return u"R2" + c + u":R" + Decimal(lastRow) + c;
}

}  // namespace

void BuildTableSheets(CExcelControl& excel, const CTableLayout& layout, size_t items) {
  const auto n = static_cast<int32_t>(std::min<size_t>(items, INT32_MAX - 2));
  const auto columns = static_cast<int32_t>(layout.headings.size());
  // Item rows that do not fit under the first heading go on to continuation
  // sheets, each with its own heading; the totals row follows the last item
  // row and adds up every sheet.
  const int64_t capacity = int64_t{excel.m_rowCount} - 1;  // item rows under a heading
  const int64_t sheets = capacity >= 1 && n + int64_t{1} > capacity ? (n + capacity) / capacity : 1;
  auto countOn = [&](int64_t s) {  // the item rows on sheet s (from 0)
    return sheets == 1 ? n : static_cast<int32_t>(std::min<int64_t>(capacity, n - s * capacity));
  };
  auto nameOf = [&](int64_t s) {
    return s == 0 ? layout.name : layout.name + u" (" + Decimal(s + 1) + u")";
  };
  std::u16string sum = u"=SUM(" + SumRange(n + 1, layout.firstSum) + u")";
  // One range per sheet: a spreadsheet's limits on a formula (255 arguments,
  // 8,192 characters) leave room for far more sheets than memory allows.
  if (sheets > 1) {
    sum = u"=SUM(";
    for (int64_t s = 0; s < sheets; ++s) {
      if (countOn(s) == 0) continue;
      if (sum.back() != u'(') sum += u",";
      sum += u"'" + nameOf(s) + u"'!" + SumRange(countOn(s) + 1, layout.firstSum);
    }
    sum += u")";
  }
  // The totals are added up as the rows go by, column by column.
  const int32_t sumWidth = std::max(layout.lastSum - layout.firstSum + 1, 0);
  std::vector<double> sums(static_cast<size_t>(sumWidth), 0.0);
  std::vector<CCellValue> heading;
  for (const std::u16string_view h : layout.headings) heading.push_back(CCellValue::MakeText(std::u16string(h)));
  std::vector<CCellValue> row;
  for (int64_t s = 0; s < sheets; ++s) {
    const int32_t count = countOn(s);
    const int64_t before = s * capacity;  // items on the sheets before
    const bool last = s + 1 == sheets;
    excel.AddSheet(nameOf(s));
    excel.SetPageHeader(layout.pageHeader);
    for (const CColumnBand& band : layout.bands) {
      excel.SetBandFormat(last && band.totalsRow ? count + 1 : count, band.lastColumn - band.firstColumn + 1,
                          band.firstColumn, band.format, band.shown);
    }
    excel.DrawGrid(last && layout.totalsRow ? count + 2 : count + 1, columns);
    excel.FreezeHeading();
    excel.AutoFitColumns();
    excel.WrapHeading();
    for (size_t c = 0; c < layout.wrapWidths.size(); ++c) {
      if (layout.wrapWidths[c] > 0) excel.WrapColumn(static_cast<int32_t>(c) + 1, layout.wrapWidths[c]);
    }
    excel.SelectCell(1);
    excel.PutRow(1, heading);
    // Rows past the sheet's end would be left out: none are asked for.
    const int32_t fitting = static_cast<int32_t>(std::min<int64_t>(count, int64_t{excel.m_rowCount} - 1));
    for (int32_t k = 0; k < fitting && !excel.Failed(); ++k) {
      row.clear();
      const auto index = static_cast<uint32_t>(before + k + 1);
      layout.rowValues(index, row);
      for (int32_t c = 0; c < sumWidth; ++c) {
        const auto column = static_cast<size_t>(layout.firstSum + c - 1);
        if (column < row.size() && (row[column].kind == CCellValue::Number || row[column].kind == CCellValue::DateTime)) {
          sums[static_cast<size_t>(c)] += row[column].number;
        }
      }
      excel.PutRow(k + 2, row);
      if (layout.rowHidden && layout.rowHidden(index)) excel.HideRow(k + 2);
    }
    if (!layout.totalsRow) continue;
    if (last && n > 0) {
      excel.PutLabel(count + 2, 1, u"合計");
      excel.PutSumFormula(count + 2, sum, layout.firstSum, layout.lastSum, sums);
    } else if (last) {
      // Nothing to add up: a SUM over no rows would take in the heading and
      // the totals cell itself.
      std::vector<CCellValue> zeros(static_cast<size_t>(std::max(layout.lastSum, 1)));
      zeros[0] = CCellValue::MakeText(u"合計");
      for (int32_t c = layout.firstSum; c <= layout.lastSum; ++c) zeros[static_cast<size_t>(c) - 1] = CCellValue::MakeNumber(0);
      excel.PutRow(2, zeros);
    }
  }
}
