/*
 * Holds what the output writers share: escaping text for a terminal, dividing a limited width
 * among columns, and choosing the writers for a format. An aligned table's writer measures its
 * cells and hands natural widths and floors to FitOrDropColumns, which runs FitColumns over the
 * columns still shown. The writer then pads or cuts its cells to the result and ends with
 * WriteLeftOutColumns. A limit of 0 means no bound throughout.
 */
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
        // Two hex digits are enough, since a character that gets here is below 0x100: 0x1B becomes
        // \x1b.
        out += u"\\x";
        out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
      }
    }
  }
  return out;
}

void FitColumns(std::vector<size_t>& width, const std::vector<size_t>& floor, size_t limit) {
  // The empty check also keeps size() - 1 in total() from wrapping.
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
      // Widths 30, 20 and 5 with floors 12, 12 and 5 and a limit of 44 end as 17, 17 and 5: 43
      // with the gaps, where a ceiling of 18 still gives 45.
      if (floor[c] < natural[c]) width[c] = std::max(floor[c], std::min(natural[c], ceiling));
    }
  }
}

std::vector<bool> FitOrDropColumns(std::vector<size_t>& width, const std::vector<size_t>& floor,
                                   const std::vector<size_t>& dropOrder, size_t limit) {
  std::vector<bool> shown(width.size(), true);
  const std::vector<size_t> natural = width;
  for (size_t dropped = 0;; ++dropped) {
    // Each round starts again from the natural widths, so the room of a dropped column goes back
    // to the others.
    std::vector<size_t> w, f;
    for (size_t c = 0; c < natural.size(); ++c) {
      if (!shown[c]) continue;
      w.push_back(natural[c]);
      f.push_back(floor[c]);
    }
    FitColumns(w, f, limit);
    size_t total = w.empty() ? 0 : 2 * (w.size() - 1);
    for (size_t c = 0, i = 0; c < natural.size(); ++c) {
      if (!shown[c]) continue;
      width[c] = w[i++];
      total += width[c];
    }
    // Once the drop order is used up, the line is accepted even if it is too wide.
    if (limit == 0 || total <= limit || dropped >= dropOrder.size()) return shown;
    shown[dropOrder[dropped]] = false;
  }
}

void WriteLeftOutColumns(std::ostream& out, const std::vector<bool>& shown,
                         const std::vector<std::u16string>& headings, size_t limit) {
  // The names wrap at the width as words do; the hint has a line of its own.
  std::u16string line = u"端末の幅のため省いた列:";
  bool any = false;
  for (size_t c = 0; c < shown.size() && c < headings.size(); ++c) {
    if (shown[c]) continue;
    const std::u16string name = u" " + headings[c] + u",";
    // The first name stays on the label's line even when it is too long for it.
    if (any && limit > 0 && DisplayWidth(line) + DisplayWidth(name) > limit) {
      out << DisplayToUtf8(line) << '\n';
      line.clear();
    }
    line += name;
    any = true;
  }
  if (!any) return;
  line.pop_back();  // the last comma
  out << DisplayToUtf8(line) << "\n(すべての列: パイプへの出力か --format csv)\n";
}

size_t NarrowestName(std::u16string_view heading) { return std::max<size_t>(DisplayWidth(heading), 12); }

void WriteOutput(std::ostream& out, CliOptions::Format format, const CReportTable& table, bool fileRows,
                 size_t limit) {
  switch (format) {
    case CliOptions::Format::Table:
      WriteTable(out, table, limit);
      WriteDetailsListing(out, table);
      // Guards the blank line; WriteSummaryTable itself writes nothing without a summary.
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
