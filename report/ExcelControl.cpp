#include "report/ExcelControl.h"

#include <unicode/ustring.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/DateTime.h"
#include "engine/ItemFile.h"
#include "platform/StandardStreams.h"
#include "report/TextWidth.h"
#include "report/WorkbookCheck.h"

namespace {

std::string ErrorText(int err) { return std::strerror(err); }

// A cell holds at most 32,767 characters: longer texts are cut at as many
// bytes of their escaped form, never inside a character or an escape.
constexpr size_t kMaxCellBytes = 32767;

// Paper size 9 of the file format: A4.
constexpr uint8_t kPaperA4 = 9;
// The footer: the sheet name on the left, "page / pages" on the right; the
// number of pages is the sheet's own, written out, as the page-count field
// would count every sheet printed with it.
const char* const kFooter = "&L&A&R&P / ";
// The footer of a sheet of more pages than its breaks can hold, paged by
// the reader.
const char* const kCountedFooter = "&L&A&R&P / &N";
// A spreadsheet keeps at most this many manual page breaks in a sheet.
constexpr size_t kMaxPageBreaks = 1023;

// The printed page's room for rows, in points: A4 landscape is 595 points
// high, less the writer library's margins of 0.75 inch at the top and the
// bottom, and a share left over for a header taller than planned.
constexpr double kPagePoints = (595.0 - 2 * 54.0) * 0.92;
// A line of text: the default font's row, and the taller line of the font
// a reader shows Japanese text in. A row holding text beyond ASCII, or text
// that wraps, is given its height, so that every reader shows it alike: not
// all of them fit a row to such text.
constexpr double kLinePoints = 15.0, kWideLinePoints = 19.0;
// The printed page's width in pixels of a column width (96 to the inch): A4
// landscape is 842 points wide, less the writer library's margins of 0.7
// inch on each side.
constexpr double kPageWidthPixels = (842.0 - 2 * 0.7 * 72.0) * 96.0 / 72.0;
// A column width in characters is 7 pixels a character and 5 of padding in
// the default font, the narrowest any reader lays it out in.
constexpr double kCharacterPixels = 7.0, kPaddingPixels = 5.0;
// Excel's width of a column never fitted.
constexpr double kDefaultColumnWidth = 8.43;
// A chart's height in points at its scale 1 (288 pixels of 0.75 point), and
// the most it grows to: a printed page under the heading row.
constexpr double kChartPoints = 216.0, kChartPagePoints = kPagePoints - 2 * kWideLinePoints;

// Converts `text` to UTF-8 into `out`, reusing its room, and returns its
// display width.
size_t AssignUtf8(std::string& out, std::u16string_view text) {
  out.resize(text.size());
  size_t ascii = 0;
  for (; ascii < text.size() && text[ascii] < 0x80; ++ascii) out[ascii] = static_cast<char>(text[ascii]);
  if (ascii == text.size()) return text.size();
  out.resize(text.size() * 3);
  int32_t length = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                     static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &err);
  out.resize(U_SUCCESS(err) ? static_cast<size_t>(length) : 0);
  return DisplayWidth(text);
}

// A number as the general format shows it (ten significant digits), for
// fitting widths.
std::string GeneralText(double value) {
  if (std::fabs(value) < 1e10 && value == std::trunc(value)) return std::to_string(static_cast<int64_t>(value));
  char buf[32];
  snprintf(buf, sizeof buf, "%.10g", value);
  return buf;
}

size_t Utf8Width(const std::string& text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
  return ascii ? text.size() : DisplayWidth(NativeToDisplay(text));
}

// The sides of a style: its borders, and whether its text wraps.
enum : uint8_t { kTop = 1, kBottom = 2, kLeft = 4, kRight = 8, kWrap = 16 };

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Text that reads as an escaped character (_x0041_ stands for "A" in the
// file format) gets its underscore escaped as _x005F_, so that it is shown
// as written. The writer library escapes markup and control characters
// itself, the same way, and leaves such text alone.
// The escaped text is what must fit in a cell, so it is cut while it is
// made, at `limit` bytes: before a whole UTF-8 character (a character beyond
// U+FFFF stays whole, never half a surrogate pair) and never between an
// inserted _x005F and the underscore it escapes.
void EscapeCellText(std::string& out, std::string_view text, size_t limit) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    const bool escape = text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) &&
                        IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_';
    if (out.size() + n + (escape ? 6 : 0) > limit) break;
    if (escape) out += "_x005F";
    out.append(text, i, n);
    i += n;
  }
}

std::string ColumnLetters(int32_t column) {
  std::string letters;
  for (int32_t c = column; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters;
}

// Reads an absolute R1C1 reference ("R2C6") at f[i]; on success moves i past
// it. Numbers are capped, so that no text can overflow them.
bool ReadReference(std::u16string_view f, size_t& i, int32_t& row, int32_t& column) {
  auto number = [&f](size_t& j) -> int32_t {
    int32_t n = -1;
    while (j < f.size() && f[j] >= u'0' && f[j] <= u'9' && n < 100000000) {
      n = (n < 0 ? 0 : n * 10) + (f[j] - u'0');
      ++j;
    }
    return n;
  };
  if (i >= f.size() || f[i] != u'R') return false;
  size_t j = i + 1;
  row = number(j);
  if (row <= 0 || j >= f.size() || f[j] != u'C') return false;
  ++j;
  column = number(j);
  if (column <= 0) return false;
  i = j;
  return true;
}

// Reads a quoted sheet name and its "!" ('Sheet 2'!) at f[i]; on success
// moves i past it. A quote inside the name is doubled.
bool ReadSheetName(std::u16string_view f, size_t& i) {
  if (i >= f.size() || f[i] != u'\'') return false;
  for (size_t j = i + 1; j < f.size(); ++j) {
    if (f[j] != u'\'') continue;
    if (j + 1 < f.size() && f[j + 1] == u'\'') {
      ++j;
    } else {
      if (j + 1 >= f.size() || f[j + 1] != u'!') return false;
      i = j + 2;
      return true;
    }
  }
  return false;
}

}  // namespace

CExcelControl::CExcelControl(int32_t rowCount, int32_t columnCount)
    : m_rowCount(rowCount), m_columnCount(columnCount) {}

CExcelControl::~CExcelControl() {
  // A workbook begun and not saved: the library frees it only by writing
  // it, into the temporary file, which m_file then removes.
  CloseWorkbook();
}

std::u16string CExcelControl::CellName(int32_t row, int32_t column) {
  if (row < 1 || column < 1) return {};
  return AsciiToU16(ColumnLetters(column) + std::to_string(row));
}

std::u16string CExcelControl::ConvertFormula(std::u16string_view f, int32_t columnShift) {
  std::u16string out;
  for (size_t i = 0; i < f.size();) {
    const size_t start = i;
    int32_t row = 0, column = 0;
    if (ReadSheetName(f, i)) out += f.substr(start, i - start);
    else if (ReadReference(f, i, row, column)) out += CellName(row, column + columnShift);
    else out += f[i++];
  }
  return out;
}

bool CExcelControl::Fail(const std::string& why) {
  if (m_error.empty()) m_error = why;
  return false;
}

bool CExcelControl::FailWrite(int error) { return Fail(ErrorText(error)); }

// A call into the writer library that creates or writes files and failed:
// it reports failed file operations through errno (cleared before the
// call), everything else by its own error code.
bool CExcelControl::FailLibrary(int error) {
  return Fail(errno != 0 ? ErrorText(errno) : lxw_strerror(static_cast<lxw_error>(error)));
}

bool CExcelControl::Failed() {
  if (m_error.empty() && Cancelled()) Fail(kCancelledText);
  return !m_error.empty();
}

bool CExcelControl::Writable() { return m_started && !Failed(); }

bool CExcelControl::Begin(const std::string& path) {
  // Whatever was begun before and not saved is thrown away.
  CloseWorkbook();
  m_file.Discard();
  m_started = false;
  m_sheets.clear();
  m_inSheet = false;
  m_sheet = nullptr;
  m_cells.clear();
  m_usedColumns = 0;
  m_pending = 0;
  m_formats.assign(1, NumberFormat{});
  m_styleIndex.clear();
  m_styles.assign(1, {0, 0});
  m_styleFormats.assign(1, nullptr);
  m_path = path;
  m_error.clear();
  m_lastError.clear();
  if (!m_file.SetTarget(path)) {
    Fail(ErrorText(m_file.Error()));
  } else if (Cancelled()) {
    Fail(kCancelledText);
  } else if (!m_file.CreateTemporary()) {
    Fail(ErrorText(m_file.Error()));
  } else {
    // Rows are written in order and not held. The library's own temporary
    // files (a sheet's rows until the save) go beside the target too: a
    // full file system then fails the save whose target it holds, and
    // nothing goes to /tmp. The library does not check its writes into
    // those files; the finished workbook is read back for that reason.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    m_tmpdir = m_file.Folder();
    options.tmpdir = m_tmpdir.data();
    CQuietStderr quiet(m_quiet);
    errno = 0;
    m_workbook = workbook_new_opt(m_file.TemporaryPath().c_str(), &options);
    if (m_workbook == nullptr) Fail(ErrorText(errno != 0 ? errno : ENOMEM));
  }
  if (!m_error.empty()) {
    m_lastError = path + ": " + m_error;
    m_file.Discard();
    return false;
  }
  m_started = true;
  return true;
}

void CExcelControl::AddSheet(const std::u16string& name) {
  if (!Writable()) return;
  if (m_inSheet) EndSheet();
  if (!m_error.empty()) return;
  const std::string utf8 = DisplayToUtf8(name);
  // A name the library would refuse is caught before it refuses it with a
  // message of its own on standard error.
  if (workbook_validate_sheet_name(m_workbook, utf8.c_str()) != LXW_NO_ERROR) {
    Fail("invalid sheet name: " + utf8);
    return;
  }
  {
    CQuietStderr quiet(m_quiet);
    errno = 0;
    m_sheet = workbook_add_worksheet(m_workbook, utf8.c_str());
  }
  if (m_sheet == nullptr) {
    FailLibrary(LXW_ERROR_CREATING_TMPFILE);
    return;
  }
  // Ready to print: A4 landscape, every column on one page's width, as
  // many pages down as it takes, the heading row on each of them, and the
  // sheet's name and page number at the foot.
  worksheet_set_landscape(m_sheet);
  worksheet_set_paper(m_sheet, kPaperA4);
  worksheet_fit_to_pages(m_sheet, 1, 0);
  worksheet_repeat_rows(m_sheet, 0, 0);
  worksheet_set_start_page(m_sheet, 1);
  m_sheets.push_back(Sheet{utf8});
  m_inSheet = true;
  m_bands.clear();
  m_grids.clear();
  m_decoratedRows = 0;
  m_frozenRow = 0;
  m_selectedRow = 1;
  m_fit = false;
  m_wrapHeading = false;
  m_widths.clear();
  m_wrapWidths.clear();
  m_measured.clear();
  m_rowStyles.clear();
  m_styleCover.clear();
  m_done = 0;
  m_pending = 0;
  m_usedColumns = 0;
  m_pendingHidden = false;
  m_breaks.clear();
  m_pages = 1;
  m_laidRows = 0;
  m_rowsOnPage = 0;
  m_pageRoom = kPagePoints;
  m_headingPoints = 0.0;
  m_scale = 1.0;
  m_together.clear();
  m_chartRow = 0;
}

void CExcelControl::SetBandFormat(int32_t count, int32_t width, int32_t firstColumn, const std::u16string& format,
                                  ShownNumber shown) {
  SetRangeFormat(2, static_cast<int32_t>(std::min<int64_t>(int64_t{count} + 1, INT32_MAX)), firstColumn,
                 static_cast<int32_t>(std::min<int64_t>(int64_t{firstColumn} + width - 1, INT32_MAX)), format, shown);
}

void CExcelControl::SetRangeFormat(int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn,
                                   const std::u16string& format, ShownNumber shown) {
  if (m_rowCount < 2 || firstColumn > m_columnCount || firstColumn < 1 || firstRow < 2 || !InSheet()) return;
  lastRow = std::min(lastRow, m_rowCount);
  lastColumn = std::min(lastColumn, m_columnCount);
  if (lastRow < firstRow || lastColumn < firstColumn) return;
  const NumberFormat wanted{DisplayToUtf8(format), shown};
  auto it = std::find_if(m_formats.begin(), m_formats.end(), [&](const NumberFormat& f) {
    return f.code == wanted.code && f.shown == wanted.shown;
  });
  if (it == m_formats.end()) {
    if (m_formats.size() > UINT8_MAX) return;  // far more than any sheet asks for
    it = m_formats.insert(m_formats.end(), wanted);
  }
  m_bands.push_back({firstRow, lastRow, firstColumn, lastColumn, static_cast<uint8_t>(it - m_formats.begin())});
  m_decoratedRows = std::max(m_decoratedRows, lastRow);
}

void CExcelControl::DrawGrid(int32_t lastRow, int32_t lastColumn) { DrawGridFrom(1, lastRow, lastColumn); }

void CExcelControl::DrawGridFrom(int32_t firstRow, int32_t lastRow, int32_t lastColumn) {
  if (m_rowCount < 1 || m_columnCount < 1 || firstRow < 1 || lastRow < firstRow || lastColumn < 1 || !InSheet()) return;
  if (firstRow > m_rowCount) return;
  // The inside lines are drawn when the range asked for has them, before it
  // is cut to the sheet.
  m_grids.push_back({firstRow, std::min(lastRow, m_rowCount), std::min(lastColumn, m_columnCount), lastRow > firstRow,
                     lastColumn >= 2});
  m_decoratedRows = std::max(m_decoratedRows, m_grids.back().rows);
}

void CExcelControl::InsertBarChart(const BarChart& chart) {
  if (!InSheet() || chart.series.empty() || chart.firstRow < 1 || chart.lastRow < chart.firstRow ||
      chart.lastRow > m_rowCount || chart.anchorRow < 1 || chart.anchorRow > m_rowCount) {
    return;
  }
  lxw_chart* bars = workbook_add_chart(m_workbook, chart.stacked ? LXW_CHART_BAR_STACKED : LXW_CHART_BAR);
  if (bars == nullptr) {
    FailLibrary(LXW_ERROR_MEMORY_MALLOC_FAILED);
    return;
  }
  const std::string& sheet = m_sheets.back().name;
  const auto first = static_cast<lxw_row_t>(chart.firstRow - 1);
  const auto last = static_cast<lxw_row_t>(chart.lastRow - 1);
  const auto names = static_cast<lxw_col_t>(chart.categoryColumn - 1);
  for (const BarChart::Series& s : chart.series) {
    lxw_chart_series* series = chart_add_series(bars, nullptr, nullptr);
    if (series == nullptr) continue;
    chart_series_set_categories(series, sheet.c_str(), first, names, last, names);
    const auto column = static_cast<lxw_col_t>(s.column - 1);
    chart_series_set_values(series, sheet.c_str(), first, column, last, column);
    chart_series_set_name(series, DisplayToUtf8(s.name).c_str());
  }
  chart_title_set_name(bars, DisplayToUtf8(chart.title).c_str());
  // The first row's bar at the top, as the table lists it.
  chart_axis_set_reverse(bars->y_axis);
  chart_legend_set_position(bars, chart.series.size() > 1 ? LXW_CHART_LEGEND_BOTTOM : LXW_CHART_LEGEND_NONE);
  // Taller with more bars, so that each keeps room for its name, up to a
  // printed page.
  lxw_chart_options options{};
  options.x_scale = 1.5;
  options.y_scale = std::clamp(0.6 + 0.12 * (chart.lastRow - chart.firstRow + 1), 1.0, kChartPagePoints / kChartPoints);
  const lxw_error error = worksheet_insert_chart_opt(m_sheet, static_cast<lxw_row_t>(chart.anchorRow - 1),
                                                     static_cast<lxw_col_t>(chart.anchorColumn - 1), bars, &options);
  if (error != LXW_NO_ERROR) {
    Fail(lxw_strerror(error));
    return;
  }
  // A printed chart starts a page of its own rather than being cut in two.
  if (chart.pageBreak && chart.anchorRow > 1) m_chartRow = chart.anchorRow;
}

void CExcelControl::KeepTogether(int32_t firstRow, int32_t lastRow) {
  if (InSheet() && firstRow > 1 && lastRow >= firstRow) m_together.emplace_back(firstRow, lastRow);
}

void CExcelControl::FreezeHeading() {
  if (!InSheet()) return;
  m_selectedRow = 2;
  m_frozenRow = 2;
}

void CExcelControl::SelectCell(int32_t row) {
  if (InSheet()) m_selectedRow = row;
}

void CExcelControl::SetPageHeader(const std::string& header) {
  if (!InSheet() || header.empty()) return;
  CQuietStderr quiet(m_quiet);
  worksheet_set_header(m_sheet, header.c_str());
}

void CExcelControl::AutoFitColumns() {
  if (InSheet()) m_fit = true;
}

void CExcelControl::WrapHeading() {
  if (InSheet()) m_wrapHeading = true;
}

void CExcelControl::WrapColumn(int32_t column, double width) {
  if (!InSheet() || column < 1 || column > m_columnCount || width <= 0) return;
  if (m_wrapWidths.size() < static_cast<size_t>(column)) m_wrapWidths.resize(static_cast<size_t>(column), 0.0);
  m_wrapWidths[static_cast<size_t>(column) - 1] = width;
}

// True when there is a current sheet to write to: "Sheet1" (or the next
// number) when none was added.
bool CExcelControl::InSheet() {
  if (Writable() && !m_inSheet) AddSheet(u"Sheet" + AsciiToU16(std::to_string(m_sheets.size() + 1)));
  return m_inSheet && m_error.empty();
}

// The cell that (row, column) of the current sheet goes into, or null when
// it is left out.
CExcelControl::Cell* CExcelControl::Target(int32_t row, int32_t column) {
  if (row < 1 || column < 1 || row > m_rowCount || column > m_columnCount || !InSheet()) return nullptr;
  if (row <= m_done || (m_pending != 0 && row < m_pending)) return nullptr;
  MoveTo(row);
  if (m_cells.size() < static_cast<size_t>(column)) m_cells.resize(static_cast<size_t>(column));
  m_usedColumns = std::max(m_usedColumns, column);
  return &m_cells[static_cast<size_t>(column) - 1];
}

// Sends out the pending row and the decorated rows before `row`, which
// becomes the pending row.
void CExcelControl::MoveTo(int32_t row) {
  if (row == m_pending) return;
  if (m_pending != 0) {
    EmitRow(m_pending);
    m_done = m_pending;
    m_pending = 0;
  }
  for (int32_t r = m_done + 1; r < row && r <= m_decoratedRows; ++r) EmitRow(r);
  m_done = row - 1;
  m_pending = row;
}

void CExcelControl::PutRow(int32_t row, std::span<const CCellValue> values) {
  const size_t columns = std::min(values.size(), static_cast<size_t>(std::max(m_columnCount, 0)));
  for (size_t c = 0; c < columns; ++c) {
    const CCellValue& v = values[c];
    Cell* cell = Target(row, static_cast<int32_t>(c + 1));
    if (cell == nullptr) return;
    switch (v.kind) {
      case CCellValue::Empty:
        cell->kind = Cell::Empty;
        break;
      case CCellValue::Text:
        cell->kind = Cell::Text;
        cell->width = AssignUtf8(cell->text, v.text);
        break;
      case CCellValue::Number:
      case CCellValue::DateTime:
        cell->kind = Cell::Number;
        cell->number = v.number;
        break;
    }
  }
}

void CExcelControl::PutLabel(int32_t row, int32_t column, const std::u16string& text) {
  Cell* cell = Target(row, column);
  if (cell == nullptr) return;
  cell->kind = text.empty() ? Cell::Empty : Cell::Text;
  cell->width = AssignUtf8(cell->text, text);
}

void CExcelControl::HideRow(int32_t row) {
  if (Target(row, 1) != nullptr) m_pendingHidden = true;
}

void CExcelControl::PutSumFormula(int32_t row, const std::u16string& r1c1, int32_t firstColumn, int32_t lastColumn,
                                  std::span<const double> results) {
  if (firstColumn < 1) return;
  const int32_t last = std::min(lastColumn, m_columnCount);
  for (int32_t column = firstColumn; column <= last; ++column) {
    Cell* cell = Target(row, column);
    if (cell == nullptr) return;
    const auto k = static_cast<size_t>(column - firstColumn);
    cell->kind = Cell::Formula;
    AssignUtf8(cell->text, ConvertFormula(r1c1, column - firstColumn));
    cell->number = k < results.size() ? results[k] : 0.0;
  }
}

// The style of a cell: the number format of the last band over it and the
// sides of every grid over it.
uint32_t CExcelControl::StyleOf(int32_t row, int32_t column) {
  uint8_t format = 0;
  for (const Band& b : m_bands) {
    if (row >= b.firstRow && row <= b.lastRow && column >= b.firstColumn && column <= b.lastColumn) format = b.format;
  }
  uint8_t borders = 0;
  for (const Grid& g : m_grids) {
    if (row < g.firstRow || row > g.rows || column > g.columns) continue;
    if (row == g.firstRow || g.insideH) borders |= kTop;
    if (row == g.rows || g.insideH) borders |= kBottom;
    if (column == 1 || g.insideV) borders |= kLeft;
    if (column == g.columns || g.insideV) borders |= kRight;
  }
  return StyleIndex(format, borders);
}

// The style of a number format and sides, made when first asked for.
uint32_t CExcelControl::StyleIndex(uint8_t format, uint8_t sides) {
  if (format == 0 && sides == 0) return 0;
  const size_t key = size_t{format} * 32 + sides;
  if (m_styleIndex.size() <= key) m_styleIndex.resize(key + 1, -1);
  if (m_styleIndex[key] < 0) {
    m_styleIndex[key] = static_cast<int32_t>(m_styles.size());
    m_styles.emplace_back(format, sides);
  }
  return static_cast<uint32_t>(m_styleIndex[key]);
}

// The styles of the cells of `row`, from column 1 on, after the last
// decorated column at [0]. Rows that the bands and grids cover alike share
// them, so they are worked out once for a run of such rows.
const std::vector<uint32_t>& CExcelControl::RowStyles(int32_t row) {
  std::vector<uint8_t>& cover = m_coverScratch;
  cover.clear();
  for (const Band& b : m_bands) cover.push_back(row >= b.firstRow && row <= b.lastRow);
  for (const Grid& g : m_grids) {
    cover.push_back(static_cast<uint8_t>((row >= g.firstRow && row <= g.rows ? 1 : 0) | (row == g.firstRow ? 2 : 0) |
                                         (row == g.rows ? 4 : 0)));
  }
  if (cover == m_styleCover && !m_rowStyles.empty()) return m_rowStyles;
  int32_t columns = 0;
  for (const Band& b : m_bands) {
    if (row >= b.firstRow && row <= b.lastRow) columns = std::max(columns, b.lastColumn);
  }
  for (const Grid& g : m_grids) {
    if (row >= g.firstRow && row <= g.rows) columns = std::max(columns, g.columns);
  }
  m_rowStyles.assign(1, static_cast<uint32_t>(columns));
  for (int32_t c = 1; c <= columns; ++c) m_rowStyles.push_back(StyleOf(row, c));
  m_styleCover = cover;
  return m_rowStyles;
}

// The width of the text a cell shows, or 0 when it cannot be wider than one
// already measured in its column: the same number again, or a whole number
// no further from zero than one already measured, in the same format.
size_t CExcelControl::ShownWidth(int32_t column, const Cell& cell, uint8_t format) {
  if (cell.kind == Cell::Text) return cell.width;
  if (m_measured.size() < static_cast<size_t>(column)) m_measured.resize(static_cast<size_t>(column));
  Measured& m = m_measured[static_cast<size_t>(column) - 1];
  const double magnitude = std::fabs(cell.number);
  const bool whole = magnitude == std::trunc(magnitude);
  if (m.any && m.format == format && (cell.number == m.last || (whole && magnitude <= m.wholeMagnitude))) return 0;
  if (!m.any || m.format != format) m = Measured{true, format, 0.0, -1.0};
  m.last = cell.number;
  if (whole) m.wholeMagnitude = std::max(m.wholeMagnitude, magnitude);
  const ShownNumber shown = m_formats[format].shown;
  return Utf8Width(shown != nullptr ? shown(cell.number) : GeneralText(cell.number));
}

// The library's format of a style, made when a cell first uses it.
lxw_format* CExcelControl::FormatOf(uint32_t style) {
  if (style == 0) return nullptr;
  if (m_styleFormats.size() <= style) m_styleFormats.resize(style + 1, nullptr);
  lxw_format*& f = m_styleFormats[style];
  if (f == nullptr) {
    const auto [format, sides] = m_styles[style];
    f = workbook_add_format(m_workbook);
    if (f == nullptr) return nullptr;
    if (format != 0 && !m_formats[format].code.empty()) format_set_num_format(f, m_formats[format].code.c_str());
    if (sides & kTop) format_set_top(f, LXW_BORDER_THIN);
    if (sides & kBottom) format_set_bottom(f, LXW_BORDER_THIN);
    if (sides & kLeft) format_set_left(f, LXW_BORDER_THIN);
    if (sides & kRight) format_set_right(f, LXW_BORDER_THIN);
    if (sides & kWrap) format_set_text_wrap(f);
  }
  return f;
}

// Gives `row` to the library: its cells if it is the pending row, and a
// blank for every decorated cell without a value.
void CExcelControl::EmitRow(int32_t row) {
  if (!m_error.empty()) return;
  const bool pending = row == m_pending;
  const std::vector<uint32_t>& styles = RowStyles(row);
  const auto decorated = static_cast<int32_t>(styles[0]);
  const int32_t columns = std::max(pending ? m_usedColumns : 0, decorated);
  const auto r = static_cast<lxw_row_t>(row - 1);
  lxw_error error = LXW_NO_ERROR;
  // The lines its wrapped texts take, with room for breaks that fall short
  // of a line's end; such a row is given its height.
  const bool heading = pending && row == 1 && m_wrapHeading;
  bool widened = false;
  int32_t lines = heading ? 2 : 1;
  bool wide = false;  // a text holds more than ASCII (its bytes outnumber its width)
  for (int32_t c = 1; pending && c <= m_usedColumns; ++c) {
    const Cell& cell = m_cells[static_cast<size_t>(c) - 1];
    if (cell.kind != Cell::Text) continue;
    wide = wide || cell.text.size() != cell.width;
    const double wrap = static_cast<size_t>(c) <= m_wrapWidths.size() ? m_wrapWidths[static_cast<size_t>(c) - 1] : 0.0;
    if (wrap <= 0) continue;
    const double room = std::max(wrap - 1.5, 1.0);
    lines = std::max(lines, static_cast<int32_t>(std::ceil(static_cast<double>(cell.width) * 1.1 / room)));
  }
  const double points = lines * (wide ? kWideLinePoints : kLinePoints);
  const bool hidden = pending && m_pendingHidden;
  if (hidden || points != kLinePoints) {
    // Before the row's cells: the library keeps only the row it is writing.
    lxw_row_col_options options{};
    options.hidden = hidden ? LXW_TRUE : LXW_FALSE;
    error = worksheet_set_row_opt(m_sheet, r, points != kLinePoints ? points : LXW_DEF_ROW_HEIGHT, nullptr, &options);
  }
  for (int32_t c = 1; c <= columns && error == LXW_NO_ERROR; ++c) {
    Cell* cell = pending && c <= m_usedColumns ? &m_cells[static_cast<size_t>(c) - 1] : nullptr;
    const bool value = cell != nullptr && cell->kind != Cell::Empty;
    uint32_t style = c <= decorated ? styles[static_cast<size_t>(c)] : 0;
    if (!value && style == 0) continue;
    if (value && cell->kind == Cell::Text &&
        (heading || (static_cast<size_t>(c) <= m_wrapWidths.size() && m_wrapWidths[static_cast<size_t>(c) - 1] > 0))) {
      style = StyleIndex(m_styles[style].first, static_cast<uint8_t>(m_styles[style].second | kWrap));
    }
    lxw_format* format = FormatOf(style);
    const auto col = static_cast<lxw_col_t>(c - 1);
    if (!value) {
      error = worksheet_write_blank(m_sheet, r, col, format);
      continue;
    }
    switch (cell->kind) {
      case Cell::Number:
        error = worksheet_write_number(m_sheet, r, col, cell->number, format);
        break;
      case Cell::Formula:
        error = worksheet_write_formula_num(m_sheet, r, col, cell->text.c_str(), format, cell->number);
        break;
      default: {
        EscapeCellText(m_escaped, cell->text, kMaxCellBytes);
        error = worksheet_write_string(m_sheet, r, col, m_escaped.c_str(), format);
        break;
      }
    }
    size_t shown = ShownWidth(c, *cell, m_styles[style].first);
    // A heading on two lines: half its width, and never less than two wide
    // characters.
    if (heading && cell->kind == Cell::Text) shown = std::min(shown, std::max<size_t>(4, (shown + 1) / 2));
    if (shown > 0) {
      if (m_widths.size() < static_cast<size_t>(c)) m_widths.resize(static_cast<size_t>(c), 0.0);
      const double width = std::min(static_cast<double>(shown) + 1.5, 255.0);
      if (width > m_widths[static_cast<size_t>(c) - 1]) {
        m_widths[static_cast<size_t>(c) - 1] = width;
        widened = true;
      }
    }
  }
  // A refused cell is said by the library's code; errno may be left over
  // from any call it made on the way.
  if (error != LXW_NO_ERROR) Fail(lxw_strerror(error));
  if (widened && m_fit) m_scale = FittedScale();
  LayRows(row, hidden ? 0.0 : points);
  if (pending) {
    for (int32_t c = 0; c < m_usedColumns; ++c) m_cells[static_cast<size_t>(c)].kind = Cell::Empty;
    m_usedColumns = 0;
    m_pendingHidden = false;
  }
}

// The largest print scale at which the columns as fitted so far fit the
// page's width: the sheet prints at it or smaller, as later rows can only
// widen the columns and a reader's font only be wider.
double CExcelControl::FittedScale() const {
  double pixels = 0.0;
  for (size_t c = 0; c < m_widths.size(); ++c) {
    double width = m_widths[c] > 0 ? m_widths[c] : kDefaultColumnWidth;
    if (c < m_wrapWidths.size() && m_wrapWidths[c] > 0) width = std::min(width, m_wrapWidths[c]);
    pixels += width * kCharacterPixels + kPaddingPixels;
  }
  return pixels > kPageWidthPixels ? kPageWidthPixels / pixels : 1.0;
}

// Lays the rows up to `row` on the sheet's pages, `row` `points` high (0:
// hidden) and those passed over a line high: a row that does not fit on the
// current page starts the next, at a break of its own. Row 1 is on every
// page; a chart that asks for it starts a page at its row.
void CExcelControl::LayRows(int32_t row, double points) {
  while (m_laidRows < row) {
    const int32_t r = ++m_laidRows;
    // As printed: a row's height shrinks with the scale.
    const double height = (r == row ? points : kLinePoints) * m_scale;
    if (r == 1) {
      m_headingPoints = height;
      m_pageRoom = kPagePoints - height;
      continue;
    }
    // A run kept together starts the next page when it does not fit on this
    // one and would on an empty page; its rows are taken to be the tallest.
    double needed = height;
    for (const auto& [first, last] : m_together) {
      const double run = (last - first + 1) * kWideLinePoints * m_scale;
      if (r == first && run <= kPagePoints - m_headingPoints) needed = std::max(needed, run);
    }
    if (r == m_chartRow || (needed > m_pageRoom && m_rowsOnPage > 0)) {
      m_breaks.push_back(static_cast<uint32_t>(r - 1));
      ++m_pages;
      m_rowsOnPage = 0;
      m_pageRoom = kPagePoints - m_headingPoints;
    }
    m_pageRoom -= height;
    ++m_rowsOnPage;
  }
}

void CExcelControl::EndSheet() {
  m_inSheet = false;
  if (m_pending != 0) {
    EmitRow(m_pending);
    m_done = m_pending;
    m_pending = 0;
  }
  for (int32_t r = m_done + 1; r <= m_decoratedRows && m_error.empty(); ++r) {
    if ((r & 0xFFF) == 0 && Failed()) break;
    EmitRow(r);
  }
  if (!m_error.empty() || m_sheet == nullptr) return;
  if (m_fit) {
    for (size_t c = 0; c < m_widths.size(); ++c) {
      const double cap = c < m_wrapWidths.size() && m_wrapWidths[c] > 0 ? m_wrapWidths[c] : m_widths[c];
      if (m_widths[c] > 0) {
        worksheet_set_column(m_sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), std::min(m_widths[c], cap),
                             nullptr);
      }
    }
  }
  // The chart's page, when it comes after the last row.
  if (m_chartRow > m_laidRows) LayRows(m_chartRow, kLinePoints);
  if (m_breaks.size() <= kMaxPageBreaks) {
    std::vector<lxw_row_t> breaks(m_breaks.begin(), m_breaks.end());
    breaks.push_back(0);  // the end of the list
    if (breaks.size() > 1) worksheet_set_h_pagebreaks(m_sheet, breaks.data());
    worksheet_set_footer(m_sheet, (kFooter + std::to_string(m_pages)).c_str());
  } else {
    worksheet_set_footer(m_sheet, kCountedFooter);
  }
  if (m_frozenRow > 1) worksheet_freeze_panes(m_sheet, static_cast<lxw_row_t>(m_frozenRow - 1), 0);
  if (m_selectedRow > 1) {
    const auto r = static_cast<lxw_row_t>(m_selectedRow - 1);
    worksheet_set_selection(m_sheet, r, 0, r, 0);
  }
}

// Lets the library write what it holds and free it; true when it wrote the
// workbook whole.
bool CExcelControl::CloseWorkbook() {
  if (m_workbook == nullptr) return false;
  CQuietStderr quiet(m_quiet);
  errno = 0;
  const lxw_error closed = workbook_close(m_workbook);
  m_workbook = nullptr;
  m_sheet = nullptr;
  if (closed != LXW_NO_ERROR) return FailLibrary(closed);
  return true;
}

bool CExcelControl::Save() {
  if (!m_started && m_error.empty()) Fail("the workbook was not begun");
  if (Writable()) {
    if (m_inSheet) EndSheet();
    if (m_sheets.empty() && InSheet()) EndSheet();
  }
  const bool whole = Failed() ? (CloseWorkbook(), false) : CloseWorkbook();
  if (whole && !Failed()) {
    std::string problem;
    if (!CheckWorkbookFile(m_file.TemporaryPath(), problem)) {
      // The library's temporary files take unchecked writes: a part cut
      // short is the trace of a write that failed, most likely for want of
      // room.
      Fail(m_file.FileSystemFull() ? ErrorText(ENOSPC) : "the workbook was written incompletely (" + problem + ")");
    } else if (!m_file.Sync()) {
      FailWrite(m_file.Error());
    } else if (!Failed() && !m_file.Commit()) {
      Fail(ErrorText(m_file.Error()));
    }
  }
  m_started = false;
  if (!m_error.empty()) {
    m_file.Discard();
    m_lastError = m_path + ": " + m_error;
    return false;
  }
  return true;
}
