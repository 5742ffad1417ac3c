// The one model of a result that every output reads: a table of named, typed
// columns, rows of typed cells, a totals row, and the few things only the
// JSON shows (the exact bytes of a path, a flag, a reason, the folders that
// could not be read). ReportRows.h makes a count's table, DiffRows.h a
// comparison's; the workbook (XlsxWriter.h) and velmora-cli's table, JSON
// and CSV (cli/) each write any such table, so that a new output is one
// writer of this model and nothing else.
//
// The numbers go from the records into the cells as numbers, and each writer
// shows them its own way: digits in the table, the CSV and the JSON, numbers
// in the workbook's count format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DateTime.h"
#include "search/FolderSearch.h"

struct CFileDetails;
struct CRunRecord;
struct CRunSource;
struct CSummary;

// What a column holds, which says how each output shows and aligns it.
enum class CellType : uint8_t {
  Index,     // the row's number: right-aligned, not added up
  Text,      // names, encodings, statuses, notes: left-aligned
  Count,     // a count: right-aligned, in the count format, added up in the totals row
  DateTime,  // a date-time, in the date-time format
  Flag,      // true or false: only the JSON has such fields
};

// A field of a row: a shown column (with a heading) or a field only the JSON
// shows (without one).
struct CTableColumn {
  std::string_view key;         // the JSON member's name; empty where the JSON has none
  std::u16string_view heading;  // empty for a field only the JSON shows
  CellType type = CellType::Text;
  // The widest a workbook column of texts is fitted to, in characters; a
  // longer text wraps onto more lines in its cell, so that one long path
  // makes its row taller instead of the printed sheet smaller. 0: no limit.
  uint8_t wrapWidth = 0;
};

// One cell. An empty cell may carry a mark that the table and the CSV show
// in its place ("(未カウント: reason)"), while the workbook leaves it empty
// and the JSON writes null. An absent cell is left out of the JSON
// altogether.
struct CTableCell {
  enum Kind : uint8_t { Empty, Text, Number, DateTime, Flag, Absent };
  Kind kind = Empty;
  bool flag = false;
  uint64_t number = 0;
  DateTimeValue time;
  std::u16string text;  // the text, or an empty cell's mark

  void SetText(std::u16string_view t) {
    kind = Text;
    text.assign(t);
  }
  void SetNumber(uint64_t n) {
    kind = Number;
    number = n;
  }
  void SetDateTime(const DateTimeValue& t) {
    kind = DateTime;
    time = t;
  }
  void SetFlag(bool f) {
    kind = Flag;
    flag = f;
  }
  void SetEmpty(std::u16string_view mark = {}) {
    kind = Empty;
    text.assign(mark);
  }
  void SetAbsent() { kind = Absent; }
};

// The text of a cell in the table and the CSV: a number's digits, a
// date-time as "YYYY/MM/DD HH:MM:SS", an empty cell's mark.
std::u16string CellText(const CTableCell& cell);

// One member of a row's JSON object.
struct CJsonMember {
  enum Kind : uint8_t {
    Field,  // "key": the cell of field `first`, under its column's key
    Group,  // "key": {the fields first to last}, or null when all of them are empty
    Child,  // "key": the child row `first` as an object of the child's members, or null when it has no cells
  };
  Kind kind = Field;
  uint16_t first = 0, last = 0;
  std::string_view key;  // of a Group or Child
};

struct CTableRow {
  std::vector<CTableCell> cells;    // by field
  std::vector<CTableRow> children;  // rows of the child's fields
};

struct CReportTable {
  std::u16string name;  // the sheet's name
  // The shown columns first, in their order, then the fields only the JSON
  // shows.
  std::span<const CTableColumn> fields;
  size_t columns = 0;  // how many of `fields` are shown columns
  std::span<const CJsonMember> json;  // a row's JSON object, in order
  // What a child row holds (a comparison's two sides): its fields and its
  // JSON object.
  std::span<const CTableColumn> childFields;
  std::span<const CJsonMember> childJson;

  size_t rows = 0;
  // Fills row `index` (from 1), whose cells come empty and without marks,
  // one per field.
  std::function<void(size_t index, CTableRow& row)> fill;
  // Rows the reader asked not to see (a comparison's unchanged files): the
  // workbook hides them and LeaveOutHiddenRows takes them out of the other
  // outputs; the totals and the summary count them either way. Null: every
  // row shows.
  std::function<bool(size_t index)> hidden;

  // Whether the outputs write the totals row (a list of lines has none).
  bool totalsRow = true;
  // A comparison's details (Details.h), when they were asked for: for row
  // `index` (from 1), None for a row that has none (not modified), Missing
  // for a modified row whose hunks could not be made, else Present with
  // `details` filled. Empty: no details at all.
  enum class DetailsAnswer { None, Missing, Present };
  std::function<DetailsAnswer(size_t index, CFileDetails& details)> details;

  // The totals row: "合計" in the first column, the sums under the Count
  // columns, and the fields only the JSON's "totals" shows.
  CTableRow totals;
  std::span<const CJsonMember> totalsJson;
  // The folders that could not be read: the JSON's "skipped_folders".
  const CSkippedFolderList* skipped = nullptr;
  // What was left out on purpose (ExcludedRows.h): the JSON's "excluded"
  // and the numbers after the totals; null when nothing could be.
  const CExcludedList* excluded = nullptr;
  // Where the rows come from (a count's source, a comparison's OLD and NEW),
  // which a printed sheet names in its header, and the record of the run,
  // which the JSON writes as "sources" and "run"; left out when not set.
  std::span<const CRunSource> sources;
  const CRunRecord* run = nullptr;
  // The totals by language and the like (Summary.h): the JSON's "summary"
  // and the summary that the table and Markdown outputs end with; left out
  // when not set.
  const CSummary* summary = nullptr;

  // Fills `row` with row `index` (from 1), reusing its room.
  void Row(size_t index, CTableRow& row) const;
  // The headings of the shown columns.
  std::vector<std::u16string_view> Headings() const;
};

// Takes the rows `table.hidden` names out of the table: its rows are then
// the others, in order, each keeping its own number; the totals stay.
void LeaveOutHiddenRows(CReportTable& table);

// The bytes of a native path in lowercase hex when they are not all valid
// UTF-8 (its text then shows those bytes as \xHH escapes, which a name could
// also hold as written, so only the bytes say exactly which file it is);
// empty for any other path.
std::u16string PathBytes(std::string_view native);
