#include "report/ReportLayout.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <string>

const std::array<std::u16string_view, kColumnCount> kHeadings = {
    u"連番",       u"フォルダー",   u"ファイル", u"文字コード", u"言語",
    u"行数",       u"有効行数",     u"有効文字数", u"コメント行数", u"空行数",
    u"ファイルサイズ", u"更新日時", u"カウント日時"};

std::u16string SplitFolder(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash));
}

std::u16string SplitFileName(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? std::u16string(path)
                                            : std::u16string(path.substr(slash + 1));
}

namespace {
std::u16string Number(uint64_t n) { return AsciiToU16(std::to_string(n)); }
}  // namespace

std::array<std::u16string, kColumnCount> RowTexts(uint32_t index, const CItemFile& item) {
  std::array<std::u16string, kColumnCount> row;
  row[kColIndex] = Number(index);
  row[kColFolder] = SplitFolder(item.m_path);
  row[kColFile] = SplitFileName(item.m_path);
  row[kColLanguage] = item.m_language;
  if (item.m_isCounted != 0) {
    row[kColEncoding] = item.m_encodingName;
    const auto counts = CountColumns(item.m_counts, item.m_fileSize);
    for (size_t c = kColLines; c <= kColSize; ++c) row[c] = Number(counts[c - kColLines]);
    row[kColModified] = FormatDateTime(item.m_modifiedTime);
    row[kColCounted] = FormatDateTime(item.m_countTime);
  }
  return row;
}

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
    return s == 0 ? std::u16string(u"カウント結果") : u"カウント結果 (" + AsciiToU16(std::to_string(s + 1)) + u")";
  };
  std::u16string sum = u"=SUM(R2C6:R" + AsciiToU16(std::to_string(n + 1)) + u"C6)";
  // One range per sheet: a spreadsheet's limits on a formula (255 arguments,
  // 8,192 characters) leave room for far more sheets than memory allows.
  if (sheets > 1) {
    sum = u"=SUM(";
    for (int64_t s = 0; s < sheets; ++s) {
      if (countOn(s) == 0) continue;
      if (sum.back() != u'(') sum += u",";
      sum += u"'" + nameOf(s) + u"'!R2C6:R" + AsciiToU16(std::to_string(countOn(s) + 1)) + u"C6";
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
    excel.SetBandFormat(count, 2, 12, u"yyyy/mm/dd hh:mm:ss");
    excel.SetBandFormat(last ? count + 1 : count, 6, 6, u"#,##0_ ");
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
      excel.PutLabel(count + 2, u"合計");
      excel.PutSumFormula(count + 2, sum);
    }
    excel.DrawGrid(last ? count + 2 : count + 1, 13);
    excel.FreezeHeading();
    excel.AutoFitColumns();
    excel.SelectCell(1);
  }
  excel.SelectSheet(1);
}

void Totals::Add(const CItemFile& item) {
  ++files;
  if (item.m_isCounted == 0) return;
  ++counted;
  counts += item.m_counts;
  size += item.m_fileSize;
}

size_t DisplayWidth(std::u16string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] < 0x1100) {  // nothing below U+1100 is wide
      ++width;
      ++i;
      continue;
    }
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    const int ea = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    width += (ea == U_EA_WIDE || ea == U_EA_FULLWIDTH) ? 2 : 1;
  }
  return width;
}
