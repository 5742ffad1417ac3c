// The listing of a comparison's details that velmora-cli's table and
// Markdown outputs end their file rows with.
#include <algorithm>
#include <string>

#include "cli/OutputFormat.h"
#include "diff/Details.h"
#include "engine/ItemFile.h"
#include "report/DiffRows.h"
#include "report/TextWidth.h"

namespace {

std::string Number(uint32_t n) { return n == 0 ? std::string() : std::to_string(n); }

std::string Padded(const std::string& text, size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The "@@" line of a hunk: its span on each side, then its steps.
std::string HunkLine(const CDetailHunk& hunk) {
  return "@@ -" + std::to_string(hunk.oldStart) + ',' + std::to_string(hunk.oldCount) + " +" +
         std::to_string(hunk.newStart) + ',' + std::to_string(hunk.newCount) + " @@ 追加 " +
         std::to_string(hunk.steps.added) + " / 変更 " + std::to_string(hunk.steps.changed) + " / 削除 " +
         std::to_string(hunk.steps.deleted);
}

// Writes each line of a file's hunks: a marker, the OLD and NEW line numbers
// in columns as wide as the largest, and the text. A changed line is two
// lines, "~-" with OLD's text then "~+" with NEW's.
template <class Text>
void WriteHunks(std::ostream& out, const CFileDetails& details, Text text) {
  uint32_t largest = 0;
  for (const CDetailHunk& hunk : details.hunks) {
    for (const CDetailLine& line : hunk.lines) largest = std::max({largest, line.oldLine, line.newLine});
  }
  const size_t width = std::to_string(largest).size();
  for (const CDetailHunk& hunk : details.hunks) {
    out << HunkLine(hunk) << '\n';
    for (const CDetailLine& line : hunk.lines) {
      auto write = [&](const char* marker, uint32_t oldLine, uint32_t newLine, const std::u16string& t) {
        std::string shown = marker;
        shown += ' ' + Padded(Number(oldLine), width) + ' ' + Padded(Number(newLine), width) + " | " + text(t);
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        out << shown << '\n';
      };
      switch (line.kind) {
        case DetailKind::Changed:
          write("~-", line.oldLine, 0, line.oldText);
          write("~+", 0, line.newLine, line.newText);
          break;
        case DetailKind::Deleted: write("- ", line.oldLine, 0, line.oldText); break;
        case DetailKind::Added: write("+ ", 0, line.newLine, line.newText); break;
      }
    }
  }
}

// The heading of a file's listing: its path, its status and, moved, OLD's path.
std::u16string FileHeading(const CTableRow& row) {
  std::u16string heading = row.cells[kDiffFieldPath].text + u" (" + row.cells[kDiffColStatus].text + u")";
  if (row.cells[kDiffColOldPath].kind == CTableCell::Text && !row.cells[kDiffColOldPath].text.empty()) {
    heading += u" ← " + row.cells[kDiffColOldPath].text;
  }
  return heading;
}

// A listed line of code: its tabs laid out to stops every 8 columns as a
// terminal or an editor shows them, then made safe to print.
std::string ListedText(const std::u16string& text) {
  std::u16string laid;
  laid.reserve(text.size());
  size_t column = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\t') {
      const size_t to = (column / 8 + 1) * 8;
      laid.append(to - column, u' ');
      column = to;
      continue;
    }
    const size_t units = i + 1 < text.size() && (text[i] & 0xFC00) == 0xD800 ? 2 : 1;
    column += DisplayWidth(std::u16string_view(text).substr(i, units));
    laid.append(text, i, units);
    i += units - 1;
  }
  return DisplayToUtf8(TerminalSafe(laid));
}

// Calls `file(heading, details)` for each row of `table` that has details, in
// row order; `details` is null where they could not be made, and `gap` then
// says why.
template <class File>
void ForEachDetailed(const CReportTable& table, const File& file) {
  using Answer = CReportTable::DetailsAnswer;
  CTableRow row;
  CFileDetails details;
  for (size_t r = 1; r <= table.rows; ++r) {
    const Answer answer = table.details(r, details);
    if (answer == Answer::None) continue;
    table.Row(r, row);
    file(FileHeading(row), answer == Answer::Missing ? nullptr : &details, details.gap);
  }
}

// "(明細なし: REASON)" and a line break.
std::string NoDetails(DetailsGap gap) { return "(明細なし: " + DisplayToUtf8(DetailsGapText(gap)) + ")\n"; }

}  // namespace

void WriteDetailsListing(std::ostream& out, const CReportTable& table) {
  if (!table.details) return;
  out << "\n差分明細\n";
  ForEachDetailed(table, [&out](const std::u16string& heading, const CFileDetails* details, DetailsGap gap) {
    out << '\n' << DisplayToUtf8(TerminalSafe(heading)) << '\n';
    if (details == nullptr) {
      out << NoDetails(gap);
      return;
    }
    WriteHunks(out, *details, ListedText);
  });
}

void WriteDetailsMarkdown(std::ostream& out, const CReportTable& table) {
  if (!table.details) return;
  out << "\n### 差分明細\n";
  ForEachDetailed(table, [&out](const std::u16string& heading, const CFileDetails* details, DetailsGap gap) {
    out << "\n#### " << DisplayToUtf8(MarkdownText(heading)) << "\n\n";
    if (details == nullptr) {
      out << NoDetails(gap);
      return;
    }
    // The fence is longer than any run of backticks in the lines.
    size_t run = 0;
    for (const CDetailHunk& hunk : details->hunks) {
      for (const CDetailLine& line : hunk.lines) {
        for (const std::u16string* t : {&line.oldText, &line.newText}) {
          size_t here = 0;
          for (char16_t c : *t) {
            here = c == u'`' ? here + 1 : 0;
            run = std::max(run, here);
          }
        }
      }
    }
    const std::string fence(std::max<size_t>(3, run + 1), '`');
    out << fence << '\n';
    WriteHunks(out, *details, ListedText);
    out << fence << '\n';
  });
}
