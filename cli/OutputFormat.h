// What velmora-cli prints on standard output: a result table (ReportTable.h,
// a count's or a comparison's alike) as an aligned table, JSON or CSV, all in
// UTF-8, rows in found order. Each format is one writer file of its own:
// TableOutput.cpp, JsonOutput.cpp, CsvOutput.cpp.
//
// The aligned tables keep to a width when they are given one (the
// terminal's): the columns that name a place (folder, file, the comparison's
// old path) and the summary's names lose their middle, widest first, down to
// a floor; numbers and date-times are never cut. Without a width (a pipe or
// a file) every cell is whole.
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>
#include <vector>

#include "cli/CliOptions.h"
#include "report/ReportTable.h"

// A name as a terminal may show it: control characters (C0, DEL, C1) are
// written as escapes ("\n", "\t", "\r", "\x1b"), so a name can neither move
// the cursor, set the title or clear the screen, nor break a table row.
std::u16string TerminalSafe(std::u16string_view text);

// Narrows the columns of an aligned table, two spaces apart, so that a line
// fits `limit` columns: the widest of the columns that may be cut loses
// first, each down to `floor[c]` (a column whose floor is its width is not
// cut). Lines stay wider than `limit` when even the floors do not fit it.
// No bound when `limit` is 0.
void FitColumns(std::vector<size_t>& width, const std::vector<size_t>& floor, size_t limit);
// The floor of a column of names under `heading`: the heading whole, and
// enough of a path to show a little of its start and of its end.
size_t NarrowestName(std::u16string_view heading);

// FitColumns over the columns still shown and, while the line is still
// wider than `limit`, the next column of `dropOrder` (indexes, the least
// needed first) left out. Returns which columns are shown; `width` holds
// the shown ones' widths.
std::vector<bool> FitOrDropColumns(std::vector<size_t>& width, const std::vector<size_t>& floor,
                                   const std::vector<size_t>& dropOrder, size_t limit);

// The line under a table that names the columns a narrow terminal left out
// (nothing when none was): a table on a terminal is never silently short.
void WriteLeftOutColumns(std::ostream& out, const std::vector<bool>& shown,
                         const std::vector<std::u16string>& headings, size_t limit);

// The shown columns, two spaces apart, each as wide as its widest cell (or
// narrowed to `limit` columns, as above), with the totals row; names made
// TerminalSafe.
void WriteTable(std::ostream& out, const CReportTable& table, size_t limit = 0);
// One object: "files" (each row's JSON object), "skipped_folders"
// ({"path", "reason"}, with "path_bytes" where the path is not UTF-8) and
// "totals".
void WriteJson(std::ostream& out, const CReportTable& table);
// RFC 4180: the headings, then the rows; no totals.
void WriteCsv(std::ostream& out, const CReportTable& table);

// The summary's table by language (Summary.h) aligned as WriteTable aligns,
// with its totals row, within `limit` columns as above.
void WriteSummaryTable(std::ostream& out, const CReportTable& table, size_t limit = 0);
// The summary as GitHub-flavoured Markdown: the numbers of files and each
// table of the summary; with `fileRows`, the table's rows too; then a line
// naming the version and the sources from the record of the run.
void WriteMarkdown(std::ostream& out, const CReportTable& table, bool fileRows);

// Text escaped for Markdown: made TerminalSafe, then the characters that
// would start markup escaped with a backslash.
std::u16string MarkdownText(std::u16string_view text);

// A comparison's details (CReportTable::details), when it has them: per
// modified file its path and status, then each hunk's "@@ -start,count
// +start,count @@" line and steps, then its lines, each marked "+ " added,
// "- " deleted or "~-"/"~+" for a changed line's OLD and NEW text, with the
// OLD and NEW line numbers. The table output writes it after the rows, the
// Markdown in a fenced block per file.
void WriteDetailsListing(std::ostream& out, const CReportTable& table);
void WriteDetailsMarkdown(std::ostream& out, const CReportTable& table);

// Writes `table` in `format`; `fileRows` adds the file rows to the Markdown;
// the aligned tables keep to `limit` columns (0: no bound).
void WriteOutput(std::ostream& out, CliOptions::Format format, const CReportTable& table, bool fileRows = false,
                 size_t limit = 0);
