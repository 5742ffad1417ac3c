// The workbook writer: sheets written one after another, each row by row
// from the top, straight into the .xlsx file; no sheet is held in memory.
// It knows cells, formats, borders and formulas, not what a report puts in
// which column: the caller names every column and says how each number
// format is shown (TableSheets.h lays a table out on it).
//
// A sheet's decorations (number formats and the grid over ranges, the
// frozen heading, the selected cell, fitted column widths) are declared when
// the sheet starts, before its rows, and applied to each row as it goes out.
// A row goes out once a later row is put (or the sheet ends), so its cells
// may come in any order meanwhile; a row above it comes too late and is
// left out. Rows and columns beyond the sheet size are left out too; the
// sheet size is the .xlsx limit unless a test gives a smaller one.
//
// Cells keep the type a spreadsheet would have given the typed text: counts
// are numbers, date-times are date serials, names and headings stay text
// exactly as they are, even when they look like numbers ("2014", "0123").
//
// Every sheet is ready to print: A4 landscape, all columns one page wide,
// row 1 repeated on every page, the sheet name and "page / pages" of the
// sheet in the footer. The rows are laid on pages as they go out, each page
// after the first starting at a break of the sheet's own, so that every
// reader breaks the pages alike and the number of pages is known: the
// page-count field of the footer codes counts every sheet printed together.
//
// The save: Begin() starts the workbook in a temporary file beside the
// target, the writer library takes each row as it goes out (in its
// constant-memory mode: a sheet's rows wait in a temporary file beside the
// target, not in memory), and Save() finishes the file, reads it back and
// renames it over the target. The first failure (a write, a refused
// sheet name, a cancel) is kept: every later call does nothing, Save()
// returns false and LastError() says why, naming the target. Nothing is left
// behind but the old file.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// The sheet size of the .xlsx format.
constexpr int32_t kXlsxRows = 1048576;
constexpr int32_t kXlsxColumns = 16384;

// One value of a row.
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

class CExcelControl {
 public:
  explicit CExcelControl(int32_t rowCount = kXlsxRows, int32_t columnCount = kXlsxColumns);
  CExcelControl(const CExcelControl&) = delete;
  CExcelControl& operator=(const CExcelControl&) = delete;
  // Throws away a workbook that was begun and not saved.
  virtual ~CExcelControl();

  // Starts the workbook that Save() puts at `path`: a temporary file beside
  // the target (a symbolic link stays a link: the file it leads to is
  // replaced). Returns false when it cannot, with LastError(). A workbook
  // begun before and not saved is thrown away.
  bool Begin(const std::string& path);

  // Ends the current sheet and starts sheet `name` after it; the first sheet
  // is the one shown on opening. A name a spreadsheet refuses fails the save.
  // Rows put before any sheet go to "Sheet1".
  void AddSheet(const std::u16string& name);

  // The A1 name of a cell: column letters A..Z, AA.. then the row ("AA10").
  // Empty for a row or column below 1.
  static std::u16string CellName(int32_t row, int32_t column);
  // Converts an R1C1 formula of absolute references (=SUM(R2C6:R4C6)) to A1,
  // with every column moved by `columnShift`, as a formula entered into a
  // range moves from cell to cell. Quoted sheet names ('Sheet 2'!R2C6) are
  // kept as they are.
  static std::u16string ConvertFormula(std::u16string_view r1c1, int32_t columnShift = 0);

  // The decorations of the current sheet, declared before its rows.
  //
  // The text a number shows in a format, for fitting column widths. A whole
  // number is taken to show no narrower than any whole number nearer zero.
  using ShownNumber = std::string (*)(double value);
  // Gives the number format `format` to `width` columns from `firstColumn`,
  // in rows 2 to count + 1. `shown` says what text a number shows in it; a
  // format without one shows numbers as the general format does. A later
  // band wins where two overlap.
  void SetBandFormat(int32_t count, int32_t width, int32_t firstColumn, const std::u16string& format,
                     ShownNumber shown = nullptr);
  // The same over rows firstRow to lastRow (from 2) of columns firstColumn to
  // lastColumn, for a sheet of several small tables.
  void SetRangeFormat(int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn,
                      const std::u16string& format, ShownNumber shown = nullptr);
  // Rules every cell of A1 to (lastRow, lastColumn) on its outer sides and,
  // where the range has more than one row or column, its inner ones.
  void DrawGrid(int32_t lastRow, int32_t lastColumn);
  // The same from column A of `firstRow`.
  void DrawGridFrom(int32_t firstRow, int32_t lastRow, int32_t lastColumn);
  // A bar chart of the current sheet's cells, its top left corner at
  // (anchorRow, anchorColumn): one bar per row firstRow to lastRow, named by
  // the text in `categoryColumn`, one series per value column, side by side
  // or stacked. Declared before or among the rows; ranges name the sheet.
  struct BarChart {
    std::u16string title;
    int32_t firstRow = 0, lastRow = 0, categoryColumn = 1;
    struct Series {
      std::u16string name;
      int32_t column = 0;
    };
    std::vector<Series> series;
    bool stacked = false;
    int32_t anchorRow = 1, anchorColumn = 1;
    bool pageBreak = false;  // printed from the top of a new page
  };
  void InsertBarChart(const BarChart& chart);
  // Prints rows firstRow to lastRow (a small table) on one page when they
  // fit on one: the page breaks before them rather than among them.
  void KeepTogether(int32_t firstRow, int32_t lastRow);
  // Keeps row 1 in view when the rows scroll.
  void FreezeHeading();
  // Selects column A of `row` (row 1 unless said otherwise).
  void SelectCell(int32_t row);
  // Prints `header` (in the header's own codes: "&L" and the like, "&&" for
  // an ampersand) at the top of each page of the current sheet; a header the
  // format cannot hold (over 255 characters) is left out.
  void SetPageHeader(const std::string& header);
  // Fits each column to the widest text its cells show: in character units
  // of the default font, East Asian wide characters counted double, plus a
  // little room on both sides.
  void AutoFitColumns();
  // Fits column `column` no wider than `width` characters and wraps its
  // texts within it: a longer text makes its row taller, not the printed
  // sheet smaller.
  void WrapColumn(int32_t column, double width);
  // Prints the heading (row 1) on two lines: a column is fitted to about
  // half its heading's width, so that a long heading over short numbers
  // does not widen the printed sheet.
  void WrapHeading();

  // The rows of the current sheet.
  //
  // Puts `values` into row `row`, from column 1 on.
  void PutRow(int32_t row, std::span<const CCellValue> values);
  void PutLabel(int32_t row, int32_t column, const std::u16string& text);
  // Hides row `row`: it is not shown or printed, and a formula over it
  // still adds it up.
  void HideRow(int32_t row);
  // Puts the R1C1 formula `r1c1`, written for `firstColumn`, into the
  // columns firstColumn to lastColumn of `row`, moved with each column as a
  // formula entered into a selected range is. Each cell carries its result,
  // results[column - firstColumn], for readers that do not recalculate.
  void PutSumFormula(int32_t row, const std::u16string& r1c1, int32_t firstColumn, int32_t lastColumn,
                     std::span<const double> results);

  // Finishes the workbook, reads it back and renames it over the target: an
  // existing file is replaced whole or not at all. On failure, returns false
  // and says why in LastError(); nothing is left behind.
  bool Save();
  // True once the save has failed (or was cancelled): the caller can stop
  // putting rows.
  bool Failed();
  const std::string& LastError() const { return m_lastError; }

  // Once `*cancel` (or `*alsoCancel`) is set, a save in progress stops (it
  // looks at every row and right before its rename) and fails, leaving the
  // target as it was.
  void SetCancelFlag(const std::atomic<bool>* cancel, const std::atomic<bool>* alsoCancel = nullptr) {
    m_cancel = cancel;
    m_alsoCancel = alsoCancel;
  }
  // Keeps the writer library's own messages off standard error.
  void SetQuiet(bool quiet) { m_quiet = quiet; }

  int32_t m_rowCount = 0;
  int32_t m_columnCount = 0;

 private:
  static constexpr const char* kCancelledText = "the save was cancelled";

  // A cell of the row not yet gone out.
  struct Cell {
    enum Kind : uint8_t { Empty, Text, Number, Formula };
    Kind kind = Empty;
    double number = 0.0;  // the number, date serial or formula result
    std::string text;     // UTF-8: the text, or the formula
    size_t width = 0;     // of the text as shown
  };
  struct NumberFormat {
    std::string code;             // empty: the general format
    ShownNumber shown = nullptr;  // null: shown as the general format shows it
  };
  struct Band {
    int32_t firstRow, lastRow, firstColumn, lastColumn;
    uint8_t format;
  };
  struct Grid {
    int32_t firstRow;
    int32_t rows, columns;  // the last row and column, cut to the sheet
    bool insideH, insideV;  // inner lines, as the range asked for had them
  };
  // What is kept of a sheet once its rows are written: its name, against
  // which later names are checked.
  struct Sheet {
    std::string name;
  };

  bool Cancelled() const {
    return (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) ||
           (m_alsoCancel != nullptr && m_alsoCancel->load(std::memory_order_relaxed));
  }
  bool Fail(const std::string& why);
  bool FailWrite(int error);
  bool FailLibrary(int error);
  bool Writable();
  bool InSheet();
  Cell* Target(int32_t row, int32_t column);
  void MoveTo(int32_t row);
  void EmitRow(int32_t row);
  uint32_t StyleOf(int32_t row, int32_t column);
  uint32_t StyleIndex(uint8_t format, uint8_t sides);
  const std::vector<uint32_t>& RowStyles(int32_t row);
  lxw_format* FormatOf(uint32_t style);
  size_t ShownWidth(int32_t column, const Cell& cell, uint8_t format);
  void EndSheet();
  void LayRows(int32_t row, double points);
  double FittedScale() const;
  bool CloseWorkbook();

  std::string m_lastError;
  std::string m_error;  // the first failure, without the target's name
  std::string m_path;
  CAtomicFile m_file;
  std::string m_tmpdir;  // where the writer library's temporary files go
  lxw_workbook* m_workbook = nullptr;
  lxw_worksheet* m_sheet = nullptr;  // the current sheet
  bool m_started = false;

  std::vector<Sheet> m_sheets;
  bool m_inSheet = false;
  // The current sheet's decorations.
  std::vector<Band> m_bands;
  std::vector<Grid> m_grids;
  int32_t m_decoratedRows = 0;  // the last row a band or grid reaches
  int32_t m_frozenRow = 0;      // 0: no frozen panes; 2: rows above row 2 stay
  int32_t m_selectedRow = 1;
  bool m_fit = false;
  bool m_wrapHeading = false;
  std::vector<double> m_widths;  // the widest shown text by column
  std::vector<double> m_wrapWidths;  // by column: the widest it is fitted to; 0: no limit
  // What each column's numbers have shown so far, to skip those that cannot
  // show wider.
  struct Measured {
    bool any = false;
    uint8_t format = 0;
    double last = 0.0;             // the last number measured
    double wholeMagnitude = -1.0;  // the largest whole number measured, without its sign
  };
  std::vector<Measured> m_measured;
  std::vector<uint32_t> m_rowStyles;  // [0] the last decorated column, then each column's style
  std::vector<uint8_t> m_styleCover;  // how the bands and grids cover the rows m_rowStyles is for
  std::vector<uint8_t> m_coverScratch;
  // The current sheet's rows.
  int32_t m_done = 0;     // rows up to this one have gone out
  int32_t m_pending = 0;  // the row being put; 0: none
  std::vector<Cell> m_cells;
  int32_t m_usedColumns = 0;  // of the pending row
  bool m_pendingHidden = false;  // the pending row is hidden
  // The current sheet's pages (LayRows).
  std::vector<uint32_t> m_breaks;  // the first row (from 0) of each page after the first
  int32_t m_pages = 0;
  int32_t m_laidRows = 0;           // rows up to this one are on pages
  int32_t m_rowsOnPage = 0;         // rows below the heading on the current page
  double m_pageRoom = 0.0;          // points left on the current page
  double m_headingPoints = 0.0;     // row 1, repeated at the top of every page
  double m_scale = 1.0;             // the print scale the columns fitted so far allow at most
  std::vector<std::pair<int32_t, int32_t>> m_together;  // runs of rows kept on one page
  int32_t m_chartRow = 0;           // a chart that starts a page of its own (and fits on it); 0: none
  std::string m_escaped;  // scratch for a text cell

  std::vector<NumberFormat> m_formats{NumberFormat{}};
  std::vector<int32_t> m_styleIndex;             // by format * 32 + sides; -1: none yet
  // (format, sides) of each style: the borders, and kWrap for wrapped text.
  std::vector<std::pair<uint8_t, uint8_t>> m_styles{{0, 0}};
  std::vector<lxw_format*> m_styleFormats{nullptr};  // the library's format of each style, made when first used

  const std::atomic<bool>* m_cancel = nullptr;
  const std::atomic<bool>* m_alsoCancel = nullptr;
  bool m_quiet = false;
};
