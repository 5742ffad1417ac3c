// What velmora-cli prints on standard output: a result table (ReportTable.h,
// a count's or a comparison's alike) as an aligned table, JSON or CSV, all in
// UTF-8, rows in found order. Each format is one writer file of its own:
// TableOutput.cpp, JsonOutput.cpp, CsvOutput.cpp.
#pragma once

#include <ostream>

#include "cli/CliOptions.h"
#include "report/ReportTable.h"

// A name as a terminal may show it: control characters (C0, DEL, C1) are
// written as escapes ("\n", "\t", "\r", "\x1b"), so a name can neither move
// the cursor, set the title or clear the screen, nor break a table row.
std::u16string TerminalSafe(std::u16string_view text);

// The shown columns, two spaces apart, each as wide as its widest cell,
// with the totals row; names made TerminalSafe.
void WriteTable(std::ostream& out, const CReportTable& table);
// One object: "files" (each row's JSON object), "skipped_folders"
// ({"path", "reason"}, with "path_bytes" where the path is not UTF-8) and
// "totals".
void WriteJson(std::ostream& out, const CReportTable& table);
// RFC 4180: the headings, then the rows; no totals.
void WriteCsv(std::ostream& out, const CReportTable& table);

// The summary's table by language (Summary.h) aligned as WriteTable aligns,
// with its totals row.
void WriteSummaryTable(std::ostream& out, const CReportTable& table);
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

// Writes `table` in `format`; `fileRows` adds the file rows to the Markdown.
void WriteOutput(std::ostream& out, CliOptions::Format format, const CReportTable& table, bool fileRows = false);
