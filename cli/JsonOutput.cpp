// The JSON of velmora-cli's --format json.
#include <cstdio>
#include <span>
#include <string>

#include "cli/OutputFormat.h"
#include "diff/Details.h"
#include "engine/ItemFile.h"
#include "report/ExcludedRows.h"
#include "report/RunRecord.h"
#include "report/Summary.h"

namespace {

// JSON string literal, UTF-8, with the characters JSON requires escaped.
std::string JsonString(std::u16string_view s) {
  // Escaping works on the UTF-8 bytes. Each byte of a multi-byte character is 0x80 or more, so it
  // passes through unescaped and such a character is never split.
  const std::string utf8 = DisplayToUtf8(s);
  std::string out;
  out.reserve(utf8.size() + 2);
  out += '"';
  size_t plain = 0;  // the first byte not yet written
  for (size_t i = 0; i < utf8.size(); ++i) {
    // The cast to unsigned matters: where char is signed, a byte such as 0xE3 would be negative,
    // fall below 0x20 and be escaped as a control character.
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the run of plain bytes before the escape. For a"b the quote is at i = 1: "a" is
    // appended, `plain` becomes 2, the escape follows, and the append after the loop adds "b".
    out.append(utf8, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        // The longest result is a backslash, "u" and four hex digits, which with the terminating
        // NUL takes 7 of the 8 bytes.
        char buf[8];
        snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    }
  }
  out.append(utf8, plain);
  out += '"';
  return out;
}

// Text and times go through JsonString, numbers and flags are bare. Any other kind, Empty among
// them, becomes null, so a key that is already written always gets a value.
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
  // The comma goes before a key, not after a value, so a member that is left out leaves no stray
  // comma. The name is written unescaped and must need no escaping.
  auto key = [&](std::string_view name) {
    out << (first ? "\"" : ",\"") << name << "\":";
    first = false;
  };
  for (const CJsonMember& m : members) {
    switch (m.kind) {
      case CJsonMember::Field:
        // The test comes before key(), since a written key could not be taken back. The break
        // leaves only the switch, and the loop goes on with the next member.
        if (row.cells[m.first].kind == CTableCell::Absent) break;
        key(fields[m.first].key);
        WriteValue(out, row.cells[m.first]);
        break;
      case CJsonMember::Group: {
        key(m.key);
        bool any = false;
        // The range includes m.last. The group collapses to null only if all its cells are Empty;
        // a single other cell makes it an object in which the Empty ones are null.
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
        // For a child, m.first is an index into row.children, not into the cells. A child without
        // cells stands for one that does not exist and is written as null.
        const CTableRow& child = row.children[m.first];
        if (child.cells.empty()) {
          out << "null";
          break;
        }
        out << '{';
        // The recursion has its own `first`, so the child's members start without a comma whatever
        // the parent has written.
        WriteMembers(out, table, table.childFields, table.childJson, child);
        out << '}';
        break;
      }
    }
  }
}

// Lists and objects recurse through their items, so a setting may nest to any depth. In an object,
// keys[i] names items[i], so `keys` must be at least as long as `items`.
void WriteRecordValue(std::ostream& out, const CRecordValue& value) {
  switch (value.kind) {
    case CRecordValue::Text: out << JsonString(value.text); break;
    case CRecordValue::Number: out << value.number; break;
    case CRecordValue::Flag: out << (value.flag ? "true" : "false"); break;
    case CRecordValue::List:
    case CRecordValue::Object: {
      const bool object = value.kind == CRecordValue::Object;
      out << (object ? '{' : '[');
      for (size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out << ',';
        if (object) out << JsonString(NativeToDisplay(value.keys[i])) << ':';
        WriteRecordValue(out, value.items[i]);
      }
      out << (object ? '}' : ']');
      break;
    }
    case CRecordValue::Null: out << "null"; break;
  }
}

// A native path as "key": its text, and "key_bytes" where it is not UTF-8.
void WritePath(std::ostream& out, std::string_view key, const std::string& native) {
  // No comma is written before the first key, so a caller that already has a member in the object
  // writes one itself, as the revision case does before "repository".
  out << '"' << key << "\":" << JsonString(NativeToDisplay(native));
  const std::u16string bytes = PathBytes(native);
  if (!bytes.empty()) out << ",\"" << key << "_bytes\":" << JsonString(bytes);
}

// "sources": each source's identity, a comparison's OLD then NEW; and
// "run": the version, the times and the settings.
void WriteRecord(std::ostream& out, const CReportTable& table) {
  out << ",\"sources\":[";
  for (size_t i = 0; i < table.sources.size(); ++i) {
    const CRunSource& source = table.sources[i];
    const CSourceIdentity& id = source.identity;
    out << (i > 0 ? ",{" : "{");
    // A source that stands alone gets no "side" member; only the two sides of a comparison are
    // told apart by it.
    if (source.side != CRunSource::Side::Only) {
      out << "\"side\":" << (source.side == CRunSource::Side::Old ? "\"old\"," : "\"new\",");
    }
    switch (id.kind) {
      case CSourceIdentity::Kind::Folder:
        out << "\"kind\":\"folder\",";
        WritePath(out, "path", id.path);
        break;
      case CSourceIdentity::Kind::Archive:
        out << "\"kind\":\"archive\",";
        WritePath(out, "path", id.path);
        if (id.error == 0) {
          out << ",\"size\":" << id.size << ",\"sha256\":\"" << id.sha256 << '"';
        } else {
          // The size and hash keys stay, as null, when the archive has an error, so a reader finds
          // the same members either way and "reason" tells why they are null.
          out << ",\"size\":null,\"sha256\":null,\"reason\":" << JsonString(FolderErrorText(id.error));
        }
        break;
      case CSourceIdentity::Kind::Revision:
        out << "\"kind\":\"revision\",";
        WritePath(out, "path", id.path);
        out << ',';
        WritePath(out, "repository", id.repository);
        out << ",\"revision\":" << JsonString(NativeToDisplay(id.revision)) << ",\"commit\":\"" << id.commit << '"';
        break;
    }
    out << '}';
  }
  // Dereferenced without a test: WriteJson calls this only when table.run is not null.
  const CRunRecord& run = *table.run;
  out << "],\"run\":{\"version\":" << JsonString(run.version) << ",\"started\":" << JsonString(IsoTime(run.started))
      << ",\"ended\":" << JsonString(IsoTime(run.ended));
  // The settings are members of "run" itself, beside "version", "started" and "ended", so a
  // setting's key must differ from these and from the other settings' keys.
  for (const CRunSetting& setting : run.settings) {
    out << ",\"" << setting.key << "\":";
    WriteRecordValue(out, setting.value);
  }
  out << '}';
}

// A row of a summary table: its name, then its numbers, each column in its
// group's object where it has one.
void WriteSummaryMembers(std::ostream& out, const CSummaryTable& table, const std::u16string* name,
                         const std::vector<uint64_t>& values) {
  bool first = true;
  if (name != nullptr) {
    out << "\"name\":" << JsonString(*name);
    first = false;
  }
  // The group whose object is open now; empty when none is. Columns of one group must be adjacent,
  // or its key would be written twice. Columns a, b, c, d with b and c in group g give
  // "a":1,"g":{"b":2,"c":3},"d":4.
  std::string_view group;
  for (size_t c = 0; c < table.columns.size(); ++c) {
    const CSummaryColumn& column = table.columns[c];
    if (column.group != group) {
      if (!group.empty()) out << '}';
      group = column.group;
      if (!group.empty()) {
        out << (first ? "\"" : ",\"") << group << "\":{";
        // The next column is the first inside the new brace and takes no comma. Writing it clears
        // the flag again, so whatever follows the closed group is separated.
        first = true;
      }
    }
    out << (first ? "\"" : ",\"") << column.key << "\":" << values[c];
    first = false;
  }
  if (!group.empty()) out << '}';
}

// A row's "hunks": each hunk's span on both sides in physical lines, its
// steps and its lines; null for a modified file whose hunks could not be
// made, with "hunks_missing" saying why. Nothing for a row without details.
void WriteHunks(std::ostream& out, const CReportTable& table, size_t index, CFileDetails& details) {
  using Answer = CReportTable::DetailsAnswer;
  // The details are asked for before anything is written, so a row that has none gets no "hunks"
  // key at all.
  const Answer answer = table.details(index, details);
  if (answer == Answer::None) return;
  out << ",\"hunks\":";
  if (answer == Answer::Missing) {
    out << "null,\"hunks_missing\":\"" << DetailsGapName(details.gap) << '"';
    return;
  }
  out << '[';
  // Line number 0 means that the line does not exist on that side, and is written as null.
  auto number = [&](uint32_t n) {
    if (n == 0) out << "null";
    else out << n;
  };
  for (size_t h = 0; h < details.hunks.size(); ++h) {
    const CDetailHunk& hunk = details.hunks[h];
    out << (h > 0 ? ",{" : "{") << "\"old_start\":" << hunk.oldStart << ",\"old_lines\":" << hunk.oldCount
        << ",\"new_start\":" << hunk.newStart << ",\"new_lines\":" << hunk.newCount << ",\"steps\":{\"added\":"
        << hunk.steps.added << ",\"changed\":" << hunk.steps.changed << ",\"deleted\":" << hunk.steps.deleted
        << "},\"lines\":[";
    for (size_t i = 0; i < hunk.lines.size(); ++i) {
      const CDetailLine& line = hunk.lines[i];
      out << (i > 0 ? ",{" : "{") << "\"kind\":\"" << DetailKindName(line.kind) << "\",\"old_line\":";
      number(line.oldLine);
      out << ",\"new_line\":";
      number(line.newLine);
      out << ",\"old_text\":";
      // The text is null on the side where the line does not exist, which keeps it apart from a
      // blank line, whose text is "".
      if (line.kind == DetailKind::Added) out << "null";
      else out << JsonString(line.oldText);
      out << ",\"new_text\":";
      if (line.kind == DetailKind::Deleted) out << "null";
      else out << JsonString(line.newText);
      out << '}';
    }
    out << "]}";
  }
  out << ']';
}

// "summary": the numbers of files, the folder depth of a count, then each
// table as a list of rows and its totals.
void WriteSummary(std::ostream& out, const CSummary& summary) {
  out << ",\"summary\":{";
  // The depth applies to a count only, so a comparison's summary starts directly with "files".
  if (!summary.diff) out << "\"depth\":" << summary.depth << ',';
  out << "\"files\":{";
  for (size_t i = 0; i < summary.figures.size(); ++i) {
    out << (i > 0 ? ",\"" : "\"") << summary.figures[i].key << "\":" << summary.figures[i].value;
  }
  out << '}';
  for (const CSummaryTable& table : summary.tables) {
    out << ",\"" << table.key << "\":[";
    for (size_t r = 0; r < table.rows.size(); ++r) {
      out << (r > 0 ? ",{" : "{");
      WriteSummaryMembers(out, table, &table.rows[r].name, table.rows[r].values);
      out << '}';
    }
    // Each table makes two members: one with key "x" gives the list "x" and the object "x_totals".
    // The totals are written by the same function with a null name, so they have the rows' layout
    // without "name".
    out << "],\"" << table.key << "_totals\":{";
    WriteSummaryMembers(out, table, nullptr, table.Totals());
    out << '}';
  }
  out << '}';
}

}  // namespace

void WriteJson(std::ostream& out, const CReportTable& table) {
  out << "{\"files\":[";
  // `row` and `details` are declared outside the loop and refilled for each row; `row` is used
  // again for the excluded rows below.
  CTableRow row;
  CFileDetails details;
  // Table rows are numbered from 1, so the comma test is r > 1 here and i > 0 for the vectors.
  for (size_t r = 1; r <= table.rows; ++r) {
    table.Row(r, row);
    out << (r > 1 ? ",{" : "{");
    WriteMembers(out, table, table.fields, table.json, row);
    if (table.details) WriteHunks(out, table, r, details);
    out << '}';
  }
  out << "],\"skipped_folders\":[";
  // "skipped_folders" is written as an empty list even when the table has no such list, so a
  // reader can rely on the key.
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
  // Without a list of exclusions both the counts and "excluded" are left out. With an empty list
  // they appear, as zeros and [].
  if (table.excluded == nullptr) {
    out << '}';
  } else {
    // What was left out on purpose: its numbers with the totals, then the list.
    const ExcludedCounts counts = CountExcluded(*table.excluded);
    out << ",\"excluded_files\":" << counts.files << ",\"excluded_folders\":" << counts.folders
        << "},\"excluded\":[";
    // The exclusions are turned into a table of their own, and its own fields and layout, not
    // those of `table`, must go to WriteMembers.
    const CReportTable excluded = ExcludedTable(*table.excluded);
    for (size_t r = 1; r <= excluded.rows; ++r) {
      excluded.Row(r, row);
      out << (r > 1 ? ",{" : "{");
      WriteMembers(out, excluded, excluded.fields, excluded.json, row);
      out << '}';
    }
    out << ']';
  }
  // Both writers begin with a comma, so they must come after a finished member and before the
  // closing brace, and either can be absent without harm to the JSON.
  if (table.run != nullptr) WriteRecord(out, table);
  if (table.summary != nullptr) WriteSummary(out, *table.summary);
  out << "}\n";
}
