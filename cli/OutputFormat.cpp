#include "cli/OutputFormat.h"

#include <cstdio>
#include <string>
#include <vector>

#include "report/ReportRows.h"
#include "report/TextWidth.h"

namespace {

std::string Utf8(std::u16string_view s) { return DisplayToUtf8(s); }

bool IsNumberColumn(size_t c) { return c == kColIndex || (c >= kColLines && c <= kColSize); }

// JSON string literal, UTF-8, with the characters JSON requires escaped.
std::string JsonString(std::u16string_view s) {
  std::string out = "\"";
  for (char c : Utf8(s)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// One CSV field: quoted when it holds a comma, quote or line break.
std::string CsvField(std::u16string_view s) {
  const std::string text = Utf8(s);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Writes the counts of the table's columns as JSON members, each after a
// comma: `out << JsonCounts{counts}`.
template <class T>
struct JsonCounts {
  const CBasicStepCounts<T>& c;
};
template <class T>
std::ostream& operator<<(std::ostream& out, JsonCounts<T> j) {
  return out << ",\"lines\":" << j.c.lines << ",\"effective_lines\":" << j.c.effectiveLines
             << ",\"effective_chars\":" << j.c.effectiveChars
             << ",\"comment_lines\":" << j.c.commentLines << ",\"blank_lines\":" << j.c.blankLines;
}

// The encoding cell of a file that was not counted.
std::u16string NotCountedMark(const CItemFile& item) {
  return u"(未カウント: " + item.NotCountedText() + u")";
}

}  // namespace

std::u16string TerminalSafe(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F)) {
      out += c;
      continue;
    }
    switch (c) {
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\t': out += u"\\t"; break;
      default: {
        static const char16_t kHex[] = u"0123456789abcdef";
        out += u"\\x";
        out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
      }
    }
  }
  return out;
}

void WriteTable(std::ostream& out, const CItemFileList& files) {
  std::vector<std::array<std::u16string, kColumnCount>> rows;
  rows.reserve(files.size() + 2);
  std::array<std::u16string, kColumnCount> heading;
  for (size_t c = 0; c < kColumnCount; ++c) heading[c] = kHeadings[c];
  rows.push_back(heading);
  Totals totals;
  uint32_t index = 0;
  for (const auto& item : files) {
    rows.push_back(RowTexts(++index, *item));
    for (std::u16string& cell : rows.back()) cell = TerminalSafe(cell);
    // A file that could not be counted is marked, not left blank.
    if (item->m_isCounted == 0) rows.back()[kColEncoding] = NotCountedMark(*item);
    totals.Add(*item);
  }
  std::array<std::u16string, kColumnCount> sum;
  sum[kColIndex] = u"合計";
  const auto values = CountColumns(totals.counts, totals.size);
  for (size_t c = kColLines; c <= kColSize; ++c) {
    sum[c] = AsciiToU16(std::to_string(values[c - kColLines]));
  }
  rows.push_back(sum);

  std::array<size_t, kColumnCount> width{};
  for (const auto& row : rows) {
    for (size_t c = 0; c < kColumnCount; ++c) width[c] = std::max(width[c], DisplayWidth(row[c]));
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (size_t c = 0; c < kColumnCount; ++c) {
      const std::u16string& cell = rows[r][c];
      const std::string pad(width[c] - DisplayWidth(cell), ' ');
      // Numbers are right-aligned below their headings; the totals label is not a number.
      const bool right = r > 0 && IsNumberColumn(c) && !(c == kColIndex && r + 1 == rows.size());
      if (c > 0) line += "  ";
      line += right ? pad + Utf8(cell) : Utf8(cell) + pad;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
}

void WriteJson(std::ostream& out, const CItemFileList& files, const CSkippedFolderList& skipped) {
  Totals totals;
  out << "{\"files\":[";
  uint32_t index = 0;
  for (const auto& item : files) {
    const CItemFile& f = *item;
    if (index > 0) out << ',';
    out << "{\"index\":" << ++index << ",\"path\":" << JsonString(f.m_path)
        << ",\"folder\":" << JsonString(SplitFolder(f.m_path))
        << ",\"file\":" << JsonString(SplitFileName(f.m_path))
        << ",\"language\":" << JsonString(f.m_language);
    if (f.m_isCounted != 0) {
      out << ",\"encoding\":" << JsonString(f.m_encodingName)
          << ",\"counted\":true,\"reason\":null"
          << JsonCounts{f.m_counts} << ",\"comment_chars\":" << f.m_counts.commentChars
          << ",\"mixed_lines\":" << f.m_counts.mixedLines << ",\"size\":" << f.m_fileSize
          << ",\"modified\":" << JsonString(FormatDateTime(f.m_modifiedTime))
          << ",\"counted_at\":" << JsonString(FormatDateTime(f.m_countTime)) << '}';
    } else {
      out << ",\"encoding\":null,\"counted\":false,\"reason\":" << JsonString(f.NotCountedText())
          << ",\"lines\":null,\"effective_lines\":null"
             ",\"effective_chars\":null,\"comment_lines\":null,\"blank_lines\":null"
             ",\"comment_chars\":null,\"mixed_lines\":null,\"size\":null,\"modified\":null"
             ",\"counted_at\":null}";
    }
    totals.Add(f);
  }
  out << "],\"skipped_folders\":[";
  for (size_t i = 0; i < skipped.size(); ++i) {
    if (i > 0) out << ',';
    out << "{\"path\":" << JsonString(NativeToDisplay(skipped[i].m_nativePath))
        << ",\"reason\":" << JsonString(FolderErrorText(skipped[i].m_error)) << '}';
  }
  out << "],\"totals\":{\"files\":" << totals.files << ",\"counted\":" << totals.counted
      << JsonCounts{totals.counts} << ",\"size\":" << totals.size << "}}\n";
}

void WriteCsv(std::ostream& out, const CItemFileList& files) {
  auto writeRow = [&out](const auto& cells) {
    for (size_t c = 0; c < kColumnCount; ++c) {
      if (c > 0) out << ',';
      out << CsvField(cells[c]);
    }
    out << "\r\n";
  };
  writeRow(kHeadings);
  uint32_t index = 0;
  for (const auto& item : files) {
    auto row = RowTexts(++index, *item);
    if (item->m_isCounted == 0) row[kColEncoding] = NotCountedMark(*item);
    writeRow(row);
  }
}

void WriteOutput(std::ostream& out, CliOptions::Format format, const CItemFileList& files,
                 const CSkippedFolderList& skipped) {
  switch (format) {
    case CliOptions::Format::Table: WriteTable(out, files); break;
    case CliOptions::Format::Json: WriteJson(out, files, skipped); break;
    case CliOptions::Format::Csv: WriteCsv(out, files); break;
  }
}
