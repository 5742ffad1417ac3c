#include "report/ReportLayout.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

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
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    const int ea = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    width += (ea == U_EA_WIDE || ea == U_EA_FULLWIDTH) ? 2 : 1;
  }
  return width;
}
