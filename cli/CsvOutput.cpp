// The RFC 4180 CSV of velmora-cli's --format csv.
#include <string>
#include <string_view>

#include "cli/OutputFormat.h"
#include "engine/ItemFile.h"

namespace {

// One CSV field: quoted when it holds a comma, quote or line break. A text
// that a spreadsheet would take for a formula (it starts with =, +, -, @, a
// tab or a CR) gets a leading apostrophe, so that it is shown as text and
// never run.
std::string CsvField(std::u16string_view s) {
  std::string text = DisplayToUtf8(s);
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

}  // namespace

void WriteCsv(std::ostream& out, const CReportTable& table) {
  for (size_t c = 0; c < table.columns; ++c) out << (c > 0 ? "," : "") << CsvField(table.fields[c].heading);
  out << "\r\n";
  CTableRow row;
  for (size_t r = 1; r <= table.rows; ++r) {
    table.Row(r, row);
    for (size_t c = 0; c < table.columns; ++c) out << (c > 0 ? "," : "") << CsvField(CellText(row.cells[c]));
    out << "\r\n";
  }
}
