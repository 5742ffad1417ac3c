// The JSON of velmora-cli's --format json.
#include <cstdio>
#include <span>
#include <string>

#include "cli/OutputFormat.h"
#include "engine/ItemFile.h"
#include "report/ExcludedRows.h"

namespace {

// JSON string literal, UTF-8, with the characters JSON requires escaped.
std::string JsonString(std::u16string_view s) {
  std::string out = "\"";
  for (char c : DisplayToUtf8(s)) {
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

void WriteValue(std::ostream& out, const CTableCell& cell) {
  switch (cell.kind) {
    case CTableCell::Text: out << JsonString(cell.text); break;
    case CTableCell::Number: out << cell.number; break;
    case CTableCell::DateTime: out << JsonString(FormatDateTime(cell.time)); break;
    case CTableCell::Flag: out << (cell.flag ? "true" : "false"); break;
    default: out << "null"; break;
  }
}

// Writes the members of `row` as `members` lays them out over `fields`,
// comma-separated, without the braces. An absent cell's member is left out.
void WriteMembers(std::ostream& out, const CReportTable& table, std::span<const CTableColumn> fields,
                  std::span<const CJsonMember> members, const CTableRow& row) {
  bool first = true;
  auto key = [&](std::string_view name) {
    out << (first ? "\"" : ",\"") << name << "\":";
    first = false;
  };
  for (const CJsonMember& m : members) {
    switch (m.kind) {
      case CJsonMember::Field:
        if (row.cells[m.first].kind == CTableCell::Absent) break;
        key(fields[m.first].key);
        WriteValue(out, row.cells[m.first]);
        break;
      case CJsonMember::Group: {
        key(m.key);
        bool any = false;
        for (size_t f = m.first; f <= m.last; ++f) any = any || row.cells[f].kind != CTableCell::Empty;
        if (!any) {
          out << "null";
          break;
        }
        out << '{';
        for (size_t f = m.first; f <= m.last; ++f) {
          out << (f > m.first ? ",\"" : "\"") << fields[f].key << "\":";
          WriteValue(out, row.cells[f]);
        }
        out << '}';
        break;
      }
      case CJsonMember::Child: {
        key(m.key);
        const CTableRow& child = row.children[m.first];
        if (child.cells.empty()) {
          out << "null";
          break;
        }
        out << '{';
        WriteMembers(out, table, table.childFields, table.childJson, child);
        out << '}';
        break;
      }
    }
  }
}

}  // namespace

void WriteJson(std::ostream& out, const CReportTable& table) {
  out << "{\"files\":[";
  CTableRow row;
  for (size_t r = 1; r <= table.rows; ++r) {
    table.Row(r, row);
    out << (r > 1 ? ",{" : "{");
    WriteMembers(out, table, table.fields, table.json, row);
    out << '}';
  }
  out << "],\"skipped_folders\":[";
  if (table.skipped != nullptr) {
    for (size_t i = 0; i < table.skipped->size(); ++i) {
      const CSkippedFolder& folder = (*table.skipped)[i];
      out << (i > 0 ? ",{" : "{") << "\"path\":" << JsonString(NativeToDisplay(folder.m_nativePath));
      const std::u16string bytes = PathBytes(folder.m_nativePath);
      if (!bytes.empty()) out << ",\"path_bytes\":" << JsonString(bytes);
      out << ",\"reason\":" << JsonString(FolderErrorText(folder.m_error)) << '}';
    }
  }
  out << "],\"totals\":{";
  WriteMembers(out, table, table.fields, table.totalsJson, table.totals);
  if (table.excluded == nullptr) {
    out << "}}\n";
    return;
  }
  // What was left out on purpose: its numbers with the totals, then the list.
  const ExcludedCounts counts = CountExcluded(*table.excluded);
  out << ",\"excluded_files\":" << counts.files << ",\"excluded_folders\":" << counts.folders << "},\"excluded\":[";
  const CReportTable excluded = ExcludedTable(*table.excluded);
  for (size_t r = 1; r <= excluded.rows; ++r) {
    excluded.Row(r, row);
    out << (r > 1 ? ",{" : "{");
    WriteMembers(out, excluded, excluded.fields, excluded.json, row);
    out << '}';
  }
  out << "]}\n";
}
