// The workbook client: sheets held in memory, built through a fixed set of
// range operations on the current sheet, then written as an .xlsx file on
// save. It knows cells, ranges, formats and formulas, not what a report puts
// in which column: the caller names every column and says how each number
// format is shown (ReportLayout.h builds the result sheet on it).
//
// Every operation checks its rows and columns against the sheet size and
// returns without doing anything, or cuts its range, as it must; the sheet
// size is the .xlsx limit unless a test gives a smaller one. Cells keep the
// type a spreadsheet would have given the typed text: counts are numbers,
// date-times are date serials, names and headings stay text exactly as they
// are, even when they look like numbers ("2014", "0123").
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CAtomicFile;

// The sheet size of the .xlsx format.
constexpr int32_t kXlsxRows = 1048576;
constexpr int32_t kXlsxColumns = 16384;

// One value of the report block.
struct CCellValue {
  enum Kind : uint8_t { Empty, Text, Number, DateTime };
  Kind kind = Empty;
  std::u16string text;
  double number = 0.0;  // the number, or the date serial of a DateTime

  static CCellValue MakeText(std::u16string t) {
    CCellValue v;
    v.kind = t.empty() ? Empty : Text;  // an empty text is an empty cell
    v.text = std::move(t);
    return v;
  }
  static CCellValue MakeNumber(double n) { return {Number, {}, n}; }
  static CCellValue MakeDateTime(double serial) { return {DateTime, {}, serial}; }
};

// Rows of columns; element [r][c] goes to row r+1, column c+1.
using CReportBlock = std::vector<std::vector<CCellValue>>;

// Returns "xlsx": the only format written.
bool ProbeExcel(std::u16string& extension);

class CExcelControl {
 public:
  explicit CExcelControl(int32_t rowCount = kXlsxRows, int32_t columnCount = kXlsxColumns);
  CExcelControl(const CExcelControl&) = delete;
  CExcelControl& operator=(const CExcelControl&) = delete;
  virtual ~CExcelControl();

  // Always succeeds: the constructor has already made the empty workbook
  // with one sheet.
  bool Start() { return true; }

  // Adds a sheet after the last one and makes it the current sheet: the
  // range operations and the queries below work on the current sheet.
  void AddSheet();
  // Makes sheet `index` (counted from 1) the current sheet; any other index
  // is ignored.
  void SelectSheet(int32_t index);
  int32_t SheetCount() const { return static_cast<int32_t>(m_sheets.size()); }

  // The A1 name of a cell: column letters A..Z, AA.. then the row ("AA10").
  // Empty for a row or column below 1.
  static std::u16string CellName(int32_t row, int32_t column);
  // Converts an R1C1 formula of absolute references (=SUM(R2C6:R4C6)) to A1,
  // with every column moved by `columnShift`, as a formula entered into a
  // range moves from cell to cell. Quoted sheet names ('Sheet 2'!R2C6) are
  // kept as they are.
  static std::u16string ConvertFormula(std::u16string_view r1c1, int32_t columnShift = 0);

  // The text a number shows in a format, for fitting column widths.
  using ShownNumber = std::string (*)(double value);
  // Gives the number format `format` to `width` columns from `firstColumn`,
  // in rows 2 to count + 1. `shown` says what text a number shows in it; a
  // format without one shows numbers as the general format does.
  void SetBandFormat(int32_t count, int32_t width, int32_t firstColumn, const std::u16string& format,
                     ShownNumber shown = nullptr);
  // Puts the block with its first row at row `firstRow`.
  void PutBlock(const CReportBlock& block, int32_t firstRow = 1);
  void PutLabel(int32_t row, int32_t column, const std::u16string& text);
  // Puts the R1C1 formula `r1c1`, written for `firstColumn`, into the
  // columns firstColumn to lastColumn of `row`, moved with each column as a
  // formula entered into a selected range is.
  void PutSumFormula(int32_t row, const std::u16string& r1c1, int32_t firstColumn, int32_t lastColumn);
  void DrawGrid(int32_t lastRow, int32_t lastColumn);
  void FreezeHeading();
  void SelectCell(int32_t row);
  void SetSheetName(const std::u16string& name);
  void AutoFitColumns();

  // Writes the workbook to a temporary file beside `path` and renames it over
  // `path`: an existing file is replaced whole or not at all. A symbolic link
  // stays a link: the file it leads to is replaced. The written file is read
  // back before the rename. On failure, returns false and says why in
  // LastError(); nothing is left behind.
  bool SaveAs(const std::string& path);
  const std::string& LastError() const { return m_lastError; }

  // Once `*cancel` (or `*alsoCancel`) is set, a save in progress stops (it
  // looks between rows and right before its rename) and fails, leaving the
  // target as it was.
  void SetCancelFlag(const std::atomic<bool>* cancel, const std::atomic<bool>* alsoCancel = nullptr) {
    m_cancel = cancel;
    m_alsoCancel = alsoCancel;
  }
  // Keeps the writer library's own messages off standard error while saving.
  void SetQuiet(bool quiet) { m_quiet = quiet; }

  int32_t m_rowCount = 0;
  int32_t m_columnCount = 0;

  // What a cell holds, for tests and for the save.
  struct Cell {
    enum Kind : uint8_t { Empty, Text, Number, Formula };
    double number = 0.0;    // the number, date serial or cached formula result
    uint32_t text = 0;      // index into the string pool (text or formula)
    Kind kind = Empty;
    uint8_t borders = 0;    // kTop | kBottom | kLeft | kRight
    uint8_t numberFormat = 0;  // index into the format list; 0: none
  };
  enum : uint8_t { kTop = 1, kBottom = 2, kLeft = 4, kRight = 8 };
  const Cell* CellAt(int32_t row, int32_t column) const;
  const std::string& TextOf(const Cell& cell) const { return m_strings[cell.text]; }
  const std::string& FormatOf(const Cell& cell) const { return m_formats[cell.numberFormat].code; }
  const std::vector<double>& ColumnWidths() const { return Current().widths; }
  int32_t SelectedRow() const { return Current().selectedRow; }
  int32_t FrozenRow() const { return Current().frozenRow; }
  const std::string& SheetName() const { return Current().name; }

 private:
  struct Sheet {
    std::vector<std::vector<Cell>> rows;  // row r at rows[r - 1]
    std::vector<double> widths;           // fitted widths by column; 0: default
    int32_t selectedRow = 1;
    int32_t frozenRow = 0;  // 0: no frozen panes; 2: rows above row 2 stay
    std::string name;
  };
  Sheet& Current() { return m_sheets[m_current]; }
  const Sheet& Current() const { return m_sheets[m_current]; }
  const Sheet* FindSheet(const std::string& name) const;
  static const Cell* CellIn(const Sheet& sheet, int32_t row, int32_t column);
  Cell& At(int32_t row, int32_t column);
  uint32_t AddString(std::string s);
  std::string ShownText(const Cell& cell) const;
  bool Cancelled() const {
    return (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) ||
           (m_alsoCancel != nullptr && m_alsoCancel->load(std::memory_order_relaxed));
  }
  bool WriteWorkbook(const CAtomicFile& file);

  struct NumberFormat {
    std::string code;             // empty: the general format
    ShownNumber shown = nullptr;  // null: shown as the general format shows it
  };
  std::vector<Sheet> m_sheets{Sheet{{}, {}, 1, 0, "Sheet1"}};
  size_t m_current = 0;
  std::vector<std::string> m_strings{std::string()};
  std::vector<NumberFormat> m_formats{NumberFormat{}};
  const std::atomic<bool>* m_cancel = nullptr;
  const std::atomic<bool>* m_alsoCancel = nullptr;
  bool m_quiet = false;
  std::string m_lastError;
};
