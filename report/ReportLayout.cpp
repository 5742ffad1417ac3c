#include "report/ReportLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/DateTime.h"

namespace {

// The sheet column of a row column: sheet columns count from 1.
constexpr int32_t SheetColumn(Column c) { return static_cast<int32_t>(c) + 1; }

// The columns that share a number format.
constexpr int32_t kFirstCount = SheetColumn(kColLines), kLastCount = SheetColumn(kColSize);
constexpr int32_t kFirstTime = SheetColumn(kColModified), kLastTime = SheetColumn(kColCounted);

// The number formats, and the text a spreadsheet shows in each, by which
// the columns are fitted.
const char16_t* const kCountFormat = u"#,##0_ ";
const char16_t* const kTimeFormat = u"yyyy/mm/dd hh:mm:ss";

// The digits grouped in threes (1234567 -> 1,234,567), then the room that
// "_ " keeps for a space.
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

// Every date-time shows as the same 19 characters.
std::string ShownTime(double) { return "0000/00/00 00:00:00"; }

std::u16string Decimal(int64_t n) { return AsciiToU16(std::to_string(n)); }

// The R1C1 range of the count rows 2 to `lastRow` in the first count column.
std::u16string CountRange(int64_t lastRow) {
  const std::u16string column = u"C" + Decimal(kFirstCount);
  return u"R2" + column + u":R" + Decimal(lastRow) + column;
}

}  // namespace

std::array<CCellValue, kColumnCount> RowValues(uint32_t index, const CItemFile& item) {
  std::array<CCellValue, kColumnCount> values;
  const auto texts = RowTexts(index, item);
  for (size_t c = 0; c < kColumnCount; ++c) values[c] = CCellValue::MakeText(texts[c]);
  values[kColIndex] = CCellValue::MakeNumber(index);
  if (item.m_isCounted != 0) {
    const auto counts = CountColumns(item.m_counts, item.m_fileSize);
    for (size_t c = kColLines; c <= kColSize; ++c) {
      values[c] = CCellValue::MakeNumber(static_cast<double>(counts[c - kColLines]));
    }
    const DateTimeValue* times[] = {&item.m_modifiedTime, &item.m_countTime};
    for (size_t k = 0; k < 2; ++k) {
      // A date that a spreadsheet could show becomes a date serial, rounded
      // to the second as it is shown; any other text stays as it is.
      double serial = 0.0;
      if (times[k]->ToSheetSerial(serial)) values[kColModified + k] = CCellValue::MakeDateTime(serial);
    }
  }
  return values;
}

void BuildReport(CExcelControl& excel, const CItemFileList& files) {
  const auto n = static_cast<int32_t>(std::min<size_t>(files.size(), INT32_MAX - 2));
  // File rows that do not fit under the first heading go on to continuation
  // sheets ("カウント結果 (2)", ...), each with its own heading; the totals row
  // follows the last file row and adds up every sheet. A sheet too small for
  // any file row keeps the one sheet, cut to its size.
  const int64_t capacity = int64_t{excel.m_rowCount} - 1;  // file rows under a heading
  const int64_t sheets = capacity >= 1 && n + int64_t{1} > capacity ? (n + capacity) / capacity : 1;
  auto countOn = [&](int64_t s) {  // the file rows on sheet s (from 0)
    return sheets == 1 ? n : static_cast<int32_t>(std::min<int64_t>(capacity, n - s * capacity));
  };
  auto nameOf = [](int64_t s) {
    return s == 0 ? std::u16string(u"カウント結果") : u"カウント結果 (" + Decimal(s + 1) + u")";
  };
  std::u16string sum = u"=SUM(" + CountRange(n + 1) + u")";
  // One range per sheet: a spreadsheet's limits on a formula (255 arguments,
  // 8,192 characters) leave room for far more sheets than memory allows.
  if (sheets > 1) {
    sum = u"=SUM(";
    for (int64_t s = 0; s < sheets; ++s) {
      if (countOn(s) == 0) continue;
      if (sum.back() != u'(') sum += u",";
      sum += u"'" + nameOf(s) + u"'!" + CountRange(countOn(s) + 1);
    }
    sum += u")";
  }
  // Rows go in blocks of this many, so that only one block's values are held
  // besides the sheet.
  constexpr int32_t kBlockRows = 65536;
  for (int64_t s = 0; s < sheets; ++s) {
    const int32_t count = countOn(s);
    const int64_t before = s * capacity;  // files on the sheets before
    const bool last = s + 1 == sheets;
    if (s > 0) excel.AddSheet();
    excel.SetSheetName(nameOf(s));
    excel.SetBandFormat(count, kLastTime - kFirstTime + 1, kFirstTime, kTimeFormat, ShownTime);
    excel.SetBandFormat(last ? count + 1 : count, kLastCount - kFirstCount + 1, kFirstCount,
                        kCountFormat, ShownCount);
    int32_t done = 0;
    int32_t row = 1;  // where the next block goes
    do {
      CReportBlock block;
      if (row == 1) {
        block.emplace_back();
        for (size_t c = 0; c < kColumnCount; ++c) {
          block[0].push_back(CCellValue::MakeText(std::u16string(kHeadings[c])));
        }
      }
      const int32_t take = std::min(count - done, kBlockRows);
      for (int32_t k = 0; k < take; ++k) {
        const int64_t index = before + done + k;  // from 0
        const auto values = RowValues(static_cast<uint32_t>(index + 1), *files[static_cast<size_t>(index)]);
        block.emplace_back(values.begin(), values.end());
      }
      excel.PutBlock(block, row);
      row += static_cast<int32_t>(block.size());
      done += take;
    } while (done < count);  // each block is discarded once written
    if (last) {
      excel.PutLabel(count + 2, SheetColumn(kColIndex), u"合計");
      excel.PutSumFormula(count + 2, sum, kFirstCount, kLastCount);
    }
    excel.DrawGrid(last ? count + 2 : count + 1, static_cast<int32_t>(kColumnCount));
    excel.FreezeHeading();
    excel.AutoFitColumns();
    excel.SelectCell(1);
  }
  excel.SelectSheet(1);
}
