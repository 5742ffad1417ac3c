// The summary of a result: totals by language, by folder and by encoding
// for a count; by language, per status and per kind of step for a
// comparison; and the numbers of files found, counted, not counted and left
// out. Every output writes the same figures: the workbook as the sheet
// "集計" with its chart, velmora-cli as a table, Markdown and the JSON's
// "summary".
//
// The model is generic: a few small tables of a name column and number
// columns, so that each writer lays out any of them the same way, and a
// status a comparison gains is one more column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diff/DiffCounter.h"
#include "engine/ItemFile.h"

// A number column: its heading, its JSON key, and the JSON object it goes in
// within a row (empty: the row itself).
struct CSummaryColumn {
  std::string key;
  std::u16string heading;
  std::string group;
};

struct CSummaryLine {
  std::u16string name;
  std::vector<uint64_t> values;  // by column
};

struct CSummaryTable {
  std::string key;          // the JSON member: "languages", "folders", "encodings"
  std::u16string title;     // "言語別"
  std::u16string nameHeading;  // the first column's heading: "言語"
  std::vector<CSummaryColumn> columns;
  std::vector<CSummaryLine> rows;
  // The sum of each column over the rows.
  std::vector<uint64_t> Totals() const;
};

// One of the numbers of files: the JSON's summary.files.KEY.
struct CSummaryFigure {
  std::string key;
  std::u16string label;
  uint64_t value = 0;
};

struct CSummary {
  bool diff = false;
  unsigned depth = 1;  // the folder depth of a count's table by folder
  std::vector<CSummaryFigure> figures;
  std::vector<CSummaryTable> tables;  // by language first
  // The chart of the table by language: the columns it shows, one series
  // each, stacked for a comparison's steps.
  std::u16string chartTitle;
  std::vector<size_t> chartColumns;
  bool stacked = false;
};

// The name of an uncounted file's encoding, and of the folder of files right
// under the root.
inline constexpr std::u16string_view kSummaryNotCounted = u"(未カウント)";
inline constexpr std::u16string_view kSummaryRootFolder = u".";

// The folder of `path` (a display path) `depth` folders below `root`: the
// first `depth` folders of its path relative to the root, fewer when the
// file lies higher, "." for a file right under the root (or depth 0).
std::u16string SummaryFolder(std::u16string_view path, std::u16string_view root, unsigned depth);

// The summary of a count of `files` found under `root` (the source's root,
// as its records' paths begin), without the records left out as generated
// code; `excludedFiles` is the number of files left out on purpose.
CSummary SummarizeCount(const CItemFileList& files, const std::string& root, unsigned depth, uint64_t excludedFiles);
// The summary of a comparison: by language, the files per status (every
// status that occurs, and always added, deleted, modified and unchanged) and
// the steps added, changed and deleted.
CSummary SummarizeDiff(const CDiffFileList& entries);
