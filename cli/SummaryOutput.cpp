// The summary outputs of velmora-cli: --format summary (and the end of
// --format table), and --format markdown.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/OutputFormat.h"
#include "engine/DateTime.h"
#include "engine/ItemFile.h"
#include "report/RunRecord.h"
#include "report/Summary.h"
#include "report/TextWidth.h"

namespace {

std::u16string Digits(uint64_t n) { return AsciiToU16(std::to_string(n)); }

// A summary table as rows of texts: the heading, a row per name, the totals.
std::vector<std::vector<std::u16string>> SummaryTexts(const CSummaryTable& table) {
  std::vector<std::vector<std::u16string>> rows;
  std::vector<std::u16string> line{table.nameHeading};
  for (const CSummaryColumn& column : table.columns) line.push_back(column.heading);
  rows.push_back(line);
  auto add = [&](const std::u16string& name, const std::vector<uint64_t>& values) {
    line.assign(1, TerminalSafe(name));
    for (const uint64_t value : values) line.push_back(Digits(value));
    rows.push_back(line);
  };
  for (const CSummaryLine& row : table.rows) add(row.name, row.values);
  add(u"合計", table.Totals());
  return rows;
}

// A Markdown table of `rows` (the first the heading); `right` says which
// columns are numbers, aligned right.
void WriteMarkdownTable(std::ostream& out, const std::vector<std::vector<std::u16string>>& rows,
                        const std::vector<bool>& right) {
  for (size_t r = 0; r < rows.size(); ++r) {
    std::u16string line = u"|";
    for (const std::u16string& cell : rows[r]) line += u" " + (cell.empty() ? u"" : cell) + u" |";
    out << DisplayToUtf8(line) << '\n';
    if (r == 0) {
      std::string rule = "|";
      for (size_t c = 0; c < rows[r].size(); ++c) rule += c < right.size() && right[c] ? " ---: |" : " --- |";
      out << rule << '\n';
    }
  }
}

std::vector<std::vector<std::u16string>> Escaped(std::vector<std::vector<std::u16string>> rows) {
  for (auto& row : rows) {
    for (auto& cell : row) cell = MarkdownText(cell);
  }
  return rows;
}

}  // namespace

// Markdown's own characters in a cell are escaped, so that a name shows as
// written and cannot end the cell or start emphasis, code or a link.
std::u16string MarkdownText(std::u16string_view text) {
  std::u16string out;
  for (const char16_t c : TerminalSafe(text)) {
    if (c == u'|' || c == u'\\' || c == u'*' || c == u'_' || c == u'`' || c == u'<' || c == u'[' || c == u']') {
      out += u'\\';
    }
    out += c;
  }
  return out;
}

void WriteSummaryTable(std::ostream& out, const CReportTable& table, size_t limit) {
  if (table.summary == nullptr || table.summary->tables.empty()) return;
  std::vector<std::vector<std::u16string>> rows = SummaryTexts(table.summary->tables[0]);
  std::vector<size_t> width(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], DisplayWidth(row[c]));
  }
  // Only the names may be cut; the figures never.
  std::vector<size_t> floor = width;
  floor[0] = std::min(width[0], NarrowestName(rows[0][0]));
  // A narrow terminal goes without the least needed figures first.
  const CSummaryTable& byLanguage = table.summary->tables[0];
  std::vector<size_t> dropOrder;
  for (const std::string_view key : {"size", "unchanged", "blank_lines", "comment_lines", "effective_chars", "files"}) {
    for (size_t c = 0; c < byLanguage.columns.size(); ++c) {
      if (byLanguage.columns[c].key == key) dropOrder.push_back(c + 1);  // after the name column
    }
  }
  const std::vector<bool> shown = FitOrDropColumns(width, floor, dropOrder, limit);
  std::string line;
  for (size_t r = 0; r < rows.size(); ++r) {
    line.clear();
    if (DisplayWidth(rows[r][0]) > width[0]) rows[r][0] = ElideMiddle(rows[r][0], width[0]);
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (!shown[c]) continue;
      const std::string pad(width[c] - DisplayWidth(rows[r][c]), ' ');
      const std::string text = DisplayToUtf8(rows[r][c]);
      if (c > 0) line += "  ";
      // Numbers right-aligned; the heading and the names not.
      line += r > 0 && c > 0 ? pad + text : text + pad;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
  WriteLeftOutColumns(out, shown, rows[0], limit);
}

void WriteMarkdown(std::ostream& out, const CReportTable& table, bool fileRows) {
  if (table.summary != nullptr) {
    const CSummary& summary = *table.summary;
    out << "## 集計\n\n";
    std::vector<std::vector<std::u16string>> figures{{u"項目", u"ファイル数"}};
    for (const CSummaryFigure& figure : summary.figures) figures.push_back({figure.label, Digits(figure.value)});
    WriteMarkdownTable(out, Escaped(figures), {false, true});
    for (const CSummaryTable& t : summary.tables) {
      out << "\n### " << DisplayToUtf8(MarkdownText(t.title)) << "\n\n";
      std::vector<bool> right(t.columns.size() + 1, true);
      right[0] = false;
      WriteMarkdownTable(out, Escaped(SummaryTexts(t)), right);
    }
  }
  if (fileRows) {
    out << "\n### " << DisplayToUtf8(MarkdownText(table.name)) << "\n\n";
    std::vector<std::vector<std::u16string>> rows;
    std::vector<bool> right;
    std::vector<std::u16string> line;
    for (size_t c = 0; c < table.columns; ++c) {
      line.emplace_back(table.fields[c].heading);
      right.push_back(table.fields[c].type == CellType::Index || table.fields[c].type == CellType::Count);
    }
    rows.push_back(line);
    CTableRow row;
    for (size_t r = 1; r <= table.rows + 1; ++r) {
      const CTableRow* source = &table.totals;
      if (r <= table.rows) {
        table.Row(r, row);
        source = &row;
      }
      line.clear();
      for (size_t c = 0; c < table.columns; ++c) line.push_back(CellText(source->cells[c]));
      rows.push_back(line);
    }
    WriteMarkdownTable(out, Escaped(rows), right);
  }
  if (table.run != nullptr) {
    // One line of the record of the run: the version and what was counted.
    std::u16string record = u"velmora-cli " + table.run->version;
    for (const CRunSource& source : table.run->sources) {
      record += u" · " + std::u16string(SideLabel(source.side)) + u": " + SourceLine(source.identity);
    }
    out << '\n' << DisplayToUtf8(MarkdownText(record)) << '\n';
  }
}
