#include "cli/OutputFormat.h"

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

void WriteOutput(std::ostream& out, CliOptions::Format format, const CReportTable& table, bool fileRows) {
  switch (format) {
    case CliOptions::Format::Table:
      WriteTable(out, table);
      WriteDetailsListing(out, table);
      if (table.summary != nullptr) {
        out << '\n';
        WriteSummaryTable(out, table);
      }
      break;
    case CliOptions::Format::Summary: WriteSummaryTable(out, table); break;
    case CliOptions::Format::Markdown:
      WriteMarkdown(out, table, fileRows);
      WriteDetailsMarkdown(out, table);
      break;
    case CliOptions::Format::Json: WriteJson(out, table); break;
    case CliOptions::Format::Csv: WriteCsv(out, table); break;
  }
}
