#include "cli/OutputFormat.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "report/DiffRows.h"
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

// One CSV field: quoted when it holds a comma, quote or line break. A text
// that a spreadsheet would take for a formula (it starts with =, +, -, @, a
// tab or a CR) gets a leading apostrophe, so that it is shown as text and
// never run.
std::string CsvField(std::u16string_view s) {
  std::string text = Utf8(s);
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) {
    text.insert(text.begin(), '\'');
  }
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// `,"path_bytes":"…"` with the bytes of a native path in hex, when they are
// not all valid UTF-8: its text then shows those bytes as \xHH escapes,
// which a name could also hold as written, so only the bytes say exactly
// which file it is. Nothing for any other path.
std::string PathBytesMember(std::string_view native) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(native.data());
  const auto length = static_cast<int32_t>(native.size());
  bool valid = true;
  for (int32_t i = 0; i < length && valid;) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    valid = c >= 0;
  }
  if (valid) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string out = ",\"path_bytes\":\"";
  for (uint8_t b : native) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out + '"';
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

// The members of a record's JSON object, from "path" to "counted_at".
void WriteRecordFields(std::ostream& out, const CItemFile& f) {
  const std::u16string path = f.Path();
  out << "\"path\":" << JsonString(path) << PathBytesMember(f.m_nativePath)
      << ",\"folder\":" << JsonString(SplitFolder(path)) << ",\"file\":" << JsonString(SplitFileName(path))
      << ",\"language\":" << JsonString(f.Language());
  if (f.m_isCounted != 0) {
    out << ",\"encoding\":" << JsonString(f.EncodingName()) << ",\"counted\":true,\"reason\":null"
        << JsonCounts{f.m_counts} << ",\"comment_chars\":" << f.m_counts.commentChars
        << ",\"mixed_lines\":" << f.m_counts.mixedLines << ",\"size\":" << f.m_fileSize
        << ",\"modified\":" << JsonString(FormatDateTime(f.m_modifiedTime))
        << ",\"counted_at\":" << JsonString(FormatDateTime(f.m_countTime));
  } else {
    out << ",\"encoding\":null,\"counted\":false,\"reason\":" << JsonString(f.NotCountedText())
        << ",\"lines\":null,\"effective_lines\":null"
           ",\"effective_chars\":null,\"comment_lines\":null,\"blank_lines\":null"
           ",\"comment_chars\":null,\"mixed_lines\":null,\"size\":null,\"modified\":null"
           ",\"counted_at\":null";
  }
}

// "skipped_folders": the folders that could not be read.
void WriteSkipped(std::ostream& out, const CSkippedFolderList& skipped) {
  out << "\"skipped_folders\":[";
  for (size_t i = 0; i < skipped.size(); ++i) {
    if (i > 0) out << ',';
    out << "{\"path\":" << JsonString(NativeToDisplay(skipped[i].m_nativePath))
        << PathBytesMember(skipped[i].m_nativePath)
        << ",\"reason\":" << JsonString(FolderErrorText(skipped[i].m_error)) << '}';
  }
  out << ']';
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

namespace {

// Writes `count` rows as a table of columns two spaces apart, each as wide
// as its widest cell. `row(r, cells)` fills row r's cells (row 0 the
// heading, the last the totals); it is called twice per row, once to measure
// and once to write, so that no list of every row's texts is ever held.
// Cells of number columns are right-aligned, except in the heading and the
// totals label (the last row's first cell).
template <size_t N, class Row, class IsNumber>
void WriteAligned(std::ostream& out, size_t count, Row row, IsNumber isNumber) {
  std::array<std::u16string, N> cells;
  std::array<size_t, N> width{};
  for (size_t r = 0; r < count; ++r) {
    row(r, cells);
    for (size_t c = 0; c < N; ++c) width[c] = std::max(width[c], DisplayWidth(cells[c]));
  }
  std::string line;
  for (size_t r = 0; r < count; ++r) {
    row(r, cells);
    line.clear();
    for (size_t c = 0; c < N; ++c) {
      const std::u16string& cell = cells[c];
      const std::string pad(width[c] - DisplayWidth(cell), ' ');
      const bool right = r > 0 && isNumber(c) && !(c == 0 && r + 1 == count);
      if (c > 0) line += "  ";
      line += right ? pad + Utf8(cell) : Utf8(cell) + pad;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
}

template <size_t N>
std::array<std::u16string, N> HeadingRow(const std::array<std::u16string_view, N>& headings) {
  std::array<std::u16string, N> row;
  for (size_t c = 0; c < N; ++c) row[c] = headings[c];
  return row;
}

std::u16string Text(uint64_t n) { return AsciiToU16(std::to_string(n)); }

}  // namespace

void WriteTable(std::ostream& out, const CItemFileList& files) {
  Totals totals;
  for (const auto& item : files) totals.Add(*item);
  auto row = [&](size_t r, std::array<std::u16string, kColumnCount>& cells) {
    if (r == 0) {
      cells = HeadingRow(kHeadings);
    } else if (r <= files.size()) {
      const CItemFile& item = *files[r - 1];
      cells = RowTexts(static_cast<uint32_t>(r), item);
      for (std::u16string& cell : cells) cell = TerminalSafe(cell);
      // A file that could not be counted is marked, not left blank.
      if (item.m_isCounted == 0) cells[kColEncoding] = NotCountedMark(item);
    } else {
      cells = {};
      cells[kColIndex] = u"合計";
      const auto values = CountColumns(totals.counts, totals.size);
      for (size_t c = kColLines; c <= kColSize; ++c) cells[c] = Text(values[c - kColLines]);
    }
  };
  WriteAligned<kColumnCount>(out, files.size() + 2, row, IsNumberColumn);
}

void WriteJson(std::ostream& out, const CItemFileList& files, const CSkippedFolderList& skipped) {
  Totals totals;
  out << "{\"files\":[";
  uint32_t index = 0;
  for (const auto& item : files) {
    const CItemFile& f = *item;
    if (index > 0) out << ',';
    out << "{\"index\":" << ++index << ',';
    WriteRecordFields(out, f);
    out << '}';
    totals.Add(f);
  }
  out << "],";
  WriteSkipped(out, skipped);
  out << ",\"totals\":{\"files\":" << totals.files << ",\"counted\":" << totals.counted
      << JsonCounts{totals.counts} << ",\"size\":" << totals.size << "}}\n";
}

namespace {
template <class Cells>
void WriteCsvRow(std::ostream& out, const Cells& cells) {
  for (size_t c = 0; c < cells.size(); ++c) {
    if (c > 0) out << ',';
    out << CsvField(cells[c]);
  }
  out << "\r\n";
}
}  // namespace

void WriteCsv(std::ostream& out, const CItemFileList& files) {
  auto writeRow = [&out](const auto& cells) { WriteCsvRow(out, cells); };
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

namespace {

bool IsDiffNumberColumn(size_t c) {
  return c == kDiffColIndex || (c >= kDiffColOldEffective && c <= kDiffColNewLines);
}

// The diff table's and CSV's row of an entry: a side that could not be
// counted shows "(未カウント: reason)" as its encoding.
std::array<std::u16string, kDiffColumnCount> DiffRow(uint32_t index, const CDiffFile& entry) {
  auto row = DiffRowTexts(index, entry);
  if (entry.m_old != nullptr && entry.m_old->m_isCounted == 0) {
    row[kDiffColOldEncoding] = NotCountedMark(*entry.m_old);
  }
  if (entry.m_new != nullptr && entry.m_new->m_isCounted == 0) {
    row[kDiffColNewEncoding] = NotCountedMark(*entry.m_new);
  }
  return row;
}

void WriteSide(std::ostream& out, const CItemFile* item) {
  if (item == nullptr) {
    out << "null";
    return;
  }
  out << '{';
  WriteRecordFields(out, *item);
  out << '}';
}

}  // namespace

void WriteDiffTable(std::ostream& out, const CDiffFileList& entries) {
  DiffTotals totals;
  for (const CDiffFile& entry : entries) totals.Add(entry);
  auto row = [&](size_t r, std::array<std::u16string, kDiffColumnCount>& cells) {
    if (r == 0) {
      cells = HeadingRow(kDiffHeadings);
    } else if (r <= entries.size()) {
      cells = DiffRow(static_cast<uint32_t>(r), entries[r - 1]);
      for (std::u16string& cell : cells) cell = TerminalSafe(cell);
    } else {
      cells = {};
      cells[kDiffColIndex] = u"合計";
      cells[kDiffColOldEffective] = Text(totals.oldEffective);
      cells[kDiffColNewEffective] = Text(totals.newEffective);
      cells[kDiffColAdded] = Text(totals.addedSteps);
      cells[kDiffColChanged] = Text(totals.changedSteps);
      cells[kDiffColDeleted] = Text(totals.deletedSteps);
      cells[kDiffColOldLines] = Text(totals.oldLines);
      cells[kDiffColNewLines] = Text(totals.newLines);
    }
  };
  WriteAligned<kDiffColumnCount>(out, entries.size() + 2, row, IsDiffNumberColumn);
}

void WriteDiffJson(std::ostream& out, const CDiffFileList& entries, const CSkippedFolderList& skipped) {
  DiffTotals totals;
  out << "{\"files\":[";
  uint32_t index = 0;
  for (const CDiffFile& entry : entries) {
    const std::u16string path = NativeToDisplay(entry.m_relativePath);
    if (index++ > 0) out << ',';
    out << "{\"path\":" << JsonString(path) << PathBytesMember(entry.m_relativePath)
        << ",\"folder\":" << JsonString(SplitFolder(path))
        << ",\"file\":" << JsonString(SplitFileName(path))
        << ",\"language\":" << JsonString(DiffLanguage(entry)) << ",\"status\":\""
        << DiffStatusName(entry.m_status) << "\",\"old\":";
    WriteSide(out, entry.m_old);
    out << ",\"new\":";
    WriteSide(out, entry.m_new);
    out << ",\"steps\":";
    if (entry.m_hasSteps) {
      out << "{\"added\":" << entry.m_steps.added << ",\"changed\":" << entry.m_steps.changed
          << ",\"deleted\":" << entry.m_steps.deleted << '}';
    } else {
      out << "null";
    }
    out << ",\"bounded\":" << (entry.m_bounded ? "true" : "false") << ",\"reason\":";
    if (entry.m_status == DiffStatus::NotCompared) out << JsonString(NotComparedText(entry));
    else out << "null";
    out << '}';
    totals.Add(entry);
  }
  out << "],";
  WriteSkipped(out, skipped);
  out << ",\"totals\":{\"files\":{\"added\":" << totals.added << ",\"deleted\":" << totals.deleted
      << ",\"modified\":" << totals.modified << ",\"unchanged\":" << totals.unchanged
      << ",\"not_compared\":" << totals.notCompared << "},\"steps\":{\"added\":" << totals.addedSteps << ",\"changed\":" << totals.changedSteps
      << ",\"deleted\":" << totals.deletedSteps << "},\"old_effective_lines\":" << totals.oldEffective
      << ",\"new_effective_lines\":" << totals.newEffective << "}}\n";
}

void WriteDiffCsv(std::ostream& out, const CDiffFileList& entries) {
  WriteCsvRow(out, kDiffHeadings);
  uint32_t index = 0;
  for (const CDiffFile& entry : entries) WriteCsvRow(out, DiffRow(++index, entry));
}

void WriteDiffOutput(std::ostream& out, CliOptions::Format format, const CDiffFileList& entries,
                     const CSkippedFolderList& skipped) {
  switch (format) {
    case CliOptions::Format::Table: WriteDiffTable(out, entries); break;
    case CliOptions::Format::Json: WriteDiffJson(out, entries, skipped); break;
    case CliOptions::Format::Csv: WriteDiffCsv(out, entries); break;
  }
}
