#include "report/ReportRows.h"

#include <string>

#include "engine/DateTime.h"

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
  row[kColFolder] = SplitFolder(item.Path());
  row[kColFile] = SplitFileName(item.Path());
  row[kColLanguage] = std::u16string(item.Language());
  if (item.m_isCounted != 0) {
    row[kColEncoding] = std::u16string(item.EncodingName());
    const auto counts = CountColumns(item.m_counts, item.m_fileSize);
    for (size_t c = kColLines; c <= kColSize; ++c) row[c] = Number(counts[c - kColLines]);
    row[kColModified] = FormatDateTime(item.m_modifiedTime);
    row[kColCounted] = FormatDateTime(item.m_countTime);
  }
  return row;
}

void Totals::Add(const CItemFile& item) {
  ++files;
  if (item.m_isCounted == 0) return;
  ++counted;
  counts += item.m_counts;
  size += item.m_fileSize;
}
