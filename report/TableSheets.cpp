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
  // Rows go in blocks of this many, so that only one block's values are held
  // besides the sheet.
  constexpr int32_t kBlockRows = 65536;
  for (int64_t s = 0; s < sheets; ++s) {
    const int32_t count = countOn(s);
    const int64_t before = s * capacity;  // items on the sheets before
    const bool last = s + 1 == sheets;
    if (s > 0) excel.AddSheet();
    excel.SetSheetName(nameOf(s));
    for (const CColumnBand& band : layout.bands) {
      excel.SetBandFormat(last && band.totalsRow ? count + 1 : count, band.lastColumn - band.firstColumn + 1,
                          band.firstColumn, band.format, band.shown);
    }
    int32_t done = 0;
    int32_t row = 1;  // where the next block goes
    do {
      CReportBlock block;
      if (row == 1) {
        block.emplace_back();
        for (const std::u16string_view heading : layout.headings) {
          block[0].push_back(CCellValue::MakeText(std::u16string(heading)));
        }
      }
      const int32_t take = std::min(count - done, kBlockRows);
      for (int32_t k = 0; k < take; ++k) {
        const int64_t index = before + done + k;  // from 0
        block.emplace_back();
        layout.rowValues(static_cast<uint32_t>(index + 1), block.back());
      }
      excel.PutBlock(block, row);
      row += static_cast<int32_t>(block.size());
      done += take;
    } while (done < count);  // each block is discarded once written
    if (last && n > 0) {
      excel.PutLabel(count + 2, 1, u"合計");
      excel.PutSumFormula(count + 2, sum, layout.firstSum, layout.lastSum);
    } else if (last) {
      // Nothing to add up: a SUM over no rows would take in the heading and
      // the totals cell itself. The row is cut to the sheet as a formula
      // row would be.
      const int32_t width = std::min(layout.lastSum, excel.m_columnCount);
      CReportBlock zeros(1, std::vector<CCellValue>(static_cast<size_t>(std::max(width, 1))));
      zeros[0][0] = CCellValue::MakeText(u"合計");
      for (int32_t c = layout.firstSum; c <= width; ++c) {
        zeros[0][static_cast<size_t>(c) - 1] = CCellValue::MakeNumber(0);
      }
      excel.PutBlock(zeros, 2);
    }
    excel.DrawGrid(last ? count + 2 : count + 1, columns);
    excel.FreezeHeading();
    excel.AutoFitColumns();
    excel.SelectCell(1);
  }
}
