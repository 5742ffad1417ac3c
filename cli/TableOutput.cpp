// The aligned table of velmora-cli's --format table.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/OutputFormat.h"
#include "engine/ItemFile.h"
#include "report/ExcludedRows.h"
#include "report/TextWidth.h"

namespace {

bool IsNumberColumn(CellType type) { return type == CellType::Index || type == CellType::Count; }

// The columns that name a place, which lose their middle on a narrow
// terminal: the start (the top folders) and the end (the file) tell most.
bool IsPathColumn(const CTableColumn& column) {
  return column.key == "folder" || column.key == "file" || column.key == "old_path";
}

// The columns a narrow terminal goes without, the least needed first: what
// a reader of a terminal looks for is the names and the lines and steps.
constexpr std::string_view kDropOrder[] = {
    "counted_at",          "modified",        "size",          "old_lines",       "new_lines",
    "old_encoding",        "new_encoding",    "encoding",      "blank_lines",     "comment_lines",
    "old_effective_lines", "new_effective_lines", "effective_chars", "language", "old_path"};

std::vector<size_t> DropOrder(std::span<const CTableColumn> fields) {
  std::vector<size_t> order;
  for (const std::string_view key : kDropOrder) {
    for (size_t c = 0; c < fields.size(); ++c) {
      if (fields[c].key == key) order.push_back(c);
    }
  }
  return order;
}

}  // namespace

// Writes the heading, the rows and the totals as columns two spaces apart,
// each as wide as its widest cell, or narrower within `limit`. Each row is
// made twice, once to measure and once to write, so that no list of every
// row's texts is ever held. Numbers are right-aligned; the heading and the
// totals label are not.
void WriteTable(std::ostream& out, const CReportTable& table, size_t limit) {
  const size_t columns = table.columns;
  const size_t count = table.rows + 2;
  CTableRow row;
  std::vector<std::u16string> cells(columns);
  std::vector<bool> right(columns);
  // Row 0 is the heading, the last the totals.
  auto make = [&](size_t r) {
    const CTableRow* source = &table.totals;
    if (r > 0 && r <= table.rows) {
      table.Row(r, row);
      source = &row;
    }
    for (size_t c = 0; c < columns; ++c) {
      if (r == 0) {
        cells[c] = table.fields[c].heading;
        right[c] = false;
        continue;
      }
      const CTableCell& cell = source->cells[c];
      cells[c] = TerminalSafe(CellText(cell));
      right[c] = IsNumberColumn(table.fields[c].type) && cell.kind == CTableCell::Number;
    }
  };
  std::vector<size_t> width(columns, 0);
  for (size_t r = 0; r < count; ++r) {
    make(r);
    for (size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], DisplayWidth(cells[c]));
  }
  std::vector<size_t> floor = width;
  for (size_t c = 0; c < columns; ++c) {
    if (IsPathColumn(table.fields[c])) floor[c] = std::min(width[c], NarrowestName(table.fields[c].heading));
  }
  // A comparison's status: only the totals row's summary of the moves
  // ("移動 1 / 移動・変更 0") may lose its middle, no file's status.
  for (size_t c = 0; c < columns && limit > 0; ++c) {
    if (table.fields[c].heading != u"状態") continue;
    floor[c] = DisplayWidth(table.fields[c].heading);
    for (size_t r = 1; r <= table.rows; ++r) {
      table.Row(r, row);
      floor[c] = std::max(floor[c], DisplayWidth(TerminalSafe(CellText(row.cells[c]))));
    }
  }
  const std::span<const CTableColumn> fields = table.fields.first(columns);
  const std::vector<bool> shown = FitOrDropColumns(width, floor, DropOrder(fields), limit);
  std::string line;
  for (size_t r = 0; r < count; ++r) {
    make(r);
    line.clear();
    bool first = true;
    for (size_t c = 0; c < columns; ++c) {
      if (!shown[c]) continue;
      if (DisplayWidth(cells[c]) > width[c]) cells[c] = ElideMiddle(cells[c], width[c]);
      const std::string pad(width[c] - DisplayWidth(cells[c]), ' ');
      const std::string text = DisplayToUtf8(cells[c]);
      if (!first) line += "  ";
      first = false;
      line += right[c] ? pad + text : text + pad;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
  std::vector<std::u16string> headings;
  for (const CTableColumn& field : fields) headings.emplace_back(field.heading);
  WriteLeftOutColumns(out, shown, headings, limit);
  // What was left out on purpose is never silent: its numbers follow the totals.
  if (table.excluded != nullptr && !table.excluded->empty()) {
    const ExcludedCounts counts = CountExcluded(*table.excluded);
    out << "除外: " << counts.files << " ファイル, " << counts.folders << " フォルダー\n";
  }
}
