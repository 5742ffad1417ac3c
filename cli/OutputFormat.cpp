#include "cli/OutputFormat.h"

#include <algorithm>

#include "report/TextWidth.h"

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

void FitColumns(std::vector<size_t>& width, const std::vector<size_t>& floor, size_t limit) {
  if (limit == 0 || width.empty()) return;
  auto total = [&] {
    size_t sum = 2 * (width.size() - 1);
    for (const size_t w : width) sum += w;
    return sum;
  };
  if (total() <= limit) return;
  // Lowers a common ceiling over the columns that may be cut until the line
  // fits: the widest lose first, and none goes below its floor.
  const std::vector<size_t> natural = width;
  size_t ceiling = *std::max_element(natural.begin(), natural.end());
  while (ceiling > 0 && total() > limit) {
    --ceiling;
    for (size_t c = 0; c < width.size(); ++c) {
      if (floor[c] < natural[c]) width[c] = std::max(floor[c], std::min(natural[c], ceiling));
    }
  }
}

size_t NarrowestName(std::u16string_view heading) { return std::max<size_t>(DisplayWidth(heading), 12); }

void WriteOutput(std::ostream& out, CliOptions::Format format, const CReportTable& table, bool fileRows,
                 size_t limit) {
  switch (format) {
    case CliOptions::Format::Table:
      WriteTable(out, table, limit);
      WriteDetailsListing(out, table);
      if (table.summary != nullptr) {
        out << '\n';
        WriteSummaryTable(out, table, limit);
      }
      break;
    case CliOptions::Format::Summary: WriteSummaryTable(out, table, limit); break;
    case CliOptions::Format::Markdown:
      WriteMarkdown(out, table, fileRows);
      WriteDetailsMarkdown(out, table);
      break;
    case CliOptions::Format::Json: WriteJson(out, table); break;
    case CliOptions::Format::Csv: WriteCsv(out, table); break;
  }
}
