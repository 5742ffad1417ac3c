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
    row[kColLines] = Number(item.m_lineCount);
    row[kColEffectiveLines] = Number(item.m_effectiveLines);
    row[kColEffectiveChars] = Number(item.m_effectiveChars);
    row[kColCommentLines] = Number(item.m_commentLines);
    row[kColBlankLines] = Number(item.m_blankLines);
    row[kColSize] = Number(item.m_fileSize);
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
    const uint32_t counts[] = {item.m_lineCount,    item.m_effectiveLines, item.m_effectiveChars,
                               item.m_commentLines, item.m_blankLines,     item.m_fileSize};
    for (size_t c = kColLines; c <= kColSize; ++c) values[c] = CCellValue::MakeNumber(counts[c - kColLines]);
    const DateTimeValue* times[] = {&item.m_modifiedTime, &item.m_countTime};
    for (size_t k = 0; k < 2; ++k) {
      int y, mo, d, h, mi, s;
      // A date that a spreadsheet could read becomes a date serial, rounded
      // to the second as it is shown; any other text stays as it is.
      if (times[k]->status == DateTimeValue::Valid && times[k]->ToFields(y, mo, d, h, mi, s)) {
        values[kColModified + k] =
            CCellValue::MakeDateTime(DateTimeValue::FromFields(y, mo, d, h, mi, s).value);
      }
    }
  }
  return values;
}

void BuildReport(CExcelControl& excel, const CItemFileList& files) {
  const auto n = static_cast<int32_t>(std::min<size_t>(files.size(), INT32_MAX - 2));
  excel.SetBandFormat(n, 2, 12, u"yyyy/mm/dd hh:mm:ss");
  excel.SetBandFormat(n + 1, 6, 6, u"#,##0_ ");
  {
    CReportBlock block(static_cast<size_t>(n) + 1);
    for (size_t c = 0; c < kColumnCount; ++c) {
      block[0].push_back(CCellValue::MakeText(std::u16string(kHeadings[c])));
    }
    for (int32_t k = 1; k <= n; ++k) {
      const auto values = RowValues(static_cast<uint32_t>(k), *files[static_cast<size_t>(k) - 1]);
      block[static_cast<size_t>(k)].assign(values.begin(), values.end());
    }
    excel.PutBlock(block);
  }  // the block is discarded once written
  excel.PutLabel(n + 2, u"合計");
  excel.PutSumFormula(n + 2, u"=SUM(R2C6:R" + AsciiToU16(std::to_string(n + 1)) + u"C6)");
  excel.DrawGrid(n + 2, 13);
  excel.FreezeHeading();
  excel.SetSheetName(u"カウント結果");
  excel.AutoFitColumns();
  excel.SelectCell(1);
}

void Totals::Add(const CItemFile& item) {
  ++files;
  if (item.m_isCounted == 0) return;
  ++counted;
  lines += item.m_lineCount;
  effectiveLines += item.m_effectiveLines;
  effectiveChars += item.m_effectiveChars;
  commentLines += item.m_commentLines;
  blankLines += item.m_blankLines;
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
