#include "report/ExcelControl.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/DateTime.h"
#include "engine/ItemFile.h"
#include "platform/AtomicFile.h"
#include "platform/StandardStreams.h"
#include "report/TextWidth.h"
#include "report/WorkbookCheck.h"

bool ProbeExcel(std::u16string& extension) {
  extension = u"xlsx";
  return true;
}

CExcelControl::CExcelControl(int32_t rowCount, int32_t columnCount)
    : m_rowCount(rowCount), m_columnCount(columnCount) {}

CExcelControl::~CExcelControl() = default;

void CExcelControl::AddSheet() {
  m_sheets.push_back(Sheet{{}, {}, 1, 0, "Sheet" + std::to_string(m_sheets.size() + 1)});
  m_current = m_sheets.size() - 1;
}

void CExcelControl::SelectSheet(int32_t index) {
  if (index >= 1 && static_cast<size_t>(index) <= m_sheets.size()) m_current = static_cast<size_t>(index) - 1;
}

const CExcelControl::Sheet* CExcelControl::FindSheet(const std::string& name) const {
  for (const Sheet& sheet : m_sheets) {
    if (sheet.name == name) return &sheet;
  }
  return nullptr;
}

std::u16string CExcelControl::CellName(int32_t row, int32_t column) {
  if (row < 1 || column < 1) return {};
  std::u16string letters;
  for (int32_t c = column; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char16_t>(u'A' + (c - 1) % 26));
  }
  return letters + AsciiToU16(std::to_string(row));
}

namespace {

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
bool ReadSheetName(std::u16string_view f, size_t& i, std::u16string& name) {
  if (i >= f.size() || f[i] != u'\'') return false;
  name.clear();
  for (size_t j = i + 1; j < f.size(); ++j) {
    if (f[j] != u'\'') {
      name += f[j];
    } else if (j + 1 < f.size() && f[j + 1] == u'\'') {
      name += f[++j];
    } else {
      if (j + 1 >= f.size() || f[j + 1] != u'!') return false;
      i = j + 2;
      return true;
    }
  }
  return false;
}

}  // namespace

std::u16string CExcelControl::ConvertFormula(std::u16string_view f, int32_t columnShift) {
  std::u16string out;
  for (size_t i = 0; i < f.size();) {
    const size_t start = i;
    std::u16string sheet;
    int32_t row = 0, column = 0;
    if (ReadSheetName(f, i, sheet)) out += f.substr(start, i - start);
    else if (ReadReference(f, i, row, column)) out += CellName(row, column + columnShift);
    else out += f[i++];
  }
  return out;
}

CExcelControl::Cell& CExcelControl::At(int32_t row, int32_t column) {
  auto& rows = Current().rows;
  if (rows.size() < static_cast<size_t>(row)) rows.resize(static_cast<size_t>(row));
  auto& cells = rows[static_cast<size_t>(row) - 1];
  if (cells.size() < static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column));
  return cells[static_cast<size_t>(column) - 1];
}

const CExcelControl::Cell* CExcelControl::CellIn(const Sheet& sheet, int32_t row, int32_t column) {
  if (row < 1 || column < 1 || sheet.rows.size() < static_cast<size_t>(row)) return nullptr;
  const auto& cells = sheet.rows[static_cast<size_t>(row) - 1];
  return cells.size() < static_cast<size_t>(column) ? nullptr : &cells[static_cast<size_t>(column) - 1];
}

const CExcelControl::Cell* CExcelControl::CellAt(int32_t row, int32_t column) const {
  return CellIn(Current(), row, column);
}

uint32_t CExcelControl::AddString(std::string s) {
  m_strings.push_back(std::move(s));
  return static_cast<uint32_t>(m_strings.size() - 1);
}

void CExcelControl::SetBandFormat(int32_t count, int32_t width, int32_t firstColumn,
                                  const std::u16string& format, ShownNumber shown) {
  if (m_rowCount < 2 || firstColumn > m_columnCount || firstColumn < 1) return;
  const int64_t lastRow = std::min<int64_t>(int64_t{count} + 1, m_rowCount);
  const int64_t lastColumn = std::min<int64_t>(int64_t{firstColumn} + width - 1, m_columnCount);
  const NumberFormat wanted{DisplayToUtf8(format), shown};
  auto it = std::find_if(m_formats.begin(), m_formats.end(), [&](const NumberFormat& f) {
    return f.code == wanted.code && f.shown == wanted.shown;
  });
  if (it == m_formats.end()) it = m_formats.insert(m_formats.end(), wanted);
  const auto index = static_cast<uint8_t>(it - m_formats.begin());
  for (int64_t r = 2; r <= lastRow; ++r) {
    for (int64_t c = firstColumn; c <= lastColumn; ++c) {
      At(static_cast<int32_t>(r), static_cast<int32_t>(c)).numberFormat = index;
    }
  }
}

void CExcelControl::PutBlock(const CReportBlock& block, int32_t firstRow) {
  if (m_rowCount < 1 || m_columnCount < 1 || block.empty() || firstRow < 1) return;
  size_t columns = 0;
  for (const auto& row : block) columns = std::max(columns, row.size());
  if (static_cast<int64_t>(block.size()) > int64_t{m_rowCount} - firstRow + 1 ||
      columns > static_cast<size_t>(m_columnCount)) {
    return;  // all or nothing, in one call
  }
  for (size_t r = 0; r < block.size(); ++r) {
    for (size_t c = 0; c < columns; ++c) {
      Cell& cell = At(static_cast<int32_t>(r) + firstRow, static_cast<int32_t>(c + 1));
      const CCellValue empty;
      const CCellValue& v = c < block[r].size() ? block[r][c] : empty;
      switch (v.kind) {
        case CCellValue::Empty:
          cell.kind = Cell::Empty;
          break;
        case CCellValue::Text:
          cell.kind = Cell::Text;
          cell.text = AddString(DisplayToUtf8(v.text));
          break;
        case CCellValue::Number:
        case CCellValue::DateTime:
          cell.kind = Cell::Number;
          cell.number = v.number;
          break;
      }
    }
  }
}

void CExcelControl::PutLabel(int32_t row, int32_t column, const std::u16string& text) {
  if (row > m_rowCount || column > m_columnCount || row < 1 || column < 1) return;
  Cell& cell = At(row, column);
  cell.kind = text.empty() ? Cell::Empty : Cell::Text;
  cell.text = AddString(DisplayToUtf8(text));
}

void CExcelControl::PutSumFormula(int32_t row, const std::u16string& r1c1, int32_t firstColumn,
                                  int32_t lastColumn) {
  if (row > m_rowCount || m_columnCount < firstColumn || row < 1 || firstColumn < 1) return;
  const int32_t last = std::min(lastColumn, m_columnCount);
  // The formula names absolute cells; as with a formula entered into a
  // selected range, each cell's copy moves with its column. Each also carries
  // its result, for readers that do not recalculate.
  struct Reference {
    const Sheet* sheet;  // null: a sheet that does not exist
    int32_t row, column;
  };
  std::vector<Reference> refs;  // the first cell's references
  const Sheet* sheet = &Current();
  for (size_t i = 0; i < r1c1.size();) {
    std::u16string name;
    int32_t r = 0, c = 0;
    if (ReadSheetName(r1c1, i, name)) {
      sheet = FindSheet(DisplayToUtf8(name));
    } else if (ReadReference(r1c1, i, r, c)) {
      refs.push_back({sheet, r, c});
    } else {
      if (r1c1[i] == u',') sheet = &Current();  // a sheet name holds for its own range only
      ++i;
    }
  }
  for (int32_t column = firstColumn; column <= last; ++column) {
    const int32_t shift = column - firstColumn;
    double sum = 0.0;
    // A SUM over rectangles: each two references are the corners of one.
    for (size_t k = 0; k + 1 < refs.size(); k += 2) {
      if (refs[k].sheet == nullptr || refs[k].sheet != refs[k + 1].sheet) continue;
      for (int32_t r = refs[k].row; r <= refs[k + 1].row; ++r) {
        for (int32_t c = refs[k].column + shift; c <= refs[k + 1].column + shift; ++c) {
          const Cell* cell = CellIn(*refs[k].sheet, r, c);
          if (cell != nullptr && (cell->kind == Cell::Number || cell->kind == Cell::Formula)) {
            sum += cell->number;
          }
        }
      }
    }
    Cell& cell = At(row, column);
    cell.kind = Cell::Formula;
    cell.text = AddString(DisplayToUtf8(ConvertFormula(r1c1, shift)));
    cell.number = sum;
  }
}

void CExcelControl::DrawGrid(int32_t lastRow, int32_t lastColumn) {
  if (m_rowCount < 1 || m_columnCount < 1 || lastRow < 1 || lastColumn < 1) return;
  const int32_t rows = std::min(lastRow, m_rowCount);
  const int32_t columns = std::min(lastColumn, m_columnCount);
  // The inside lines are drawn when the range asked for has them, before it
  // is cut to the sheet.
  const bool insideH = lastRow >= 2;
  const bool insideV = lastColumn >= 2;
  for (int32_t r = 1; r <= rows; ++r) {
    for (int32_t c = 1; c <= columns; ++c) {
      uint8_t b = 0;
      if (r == 1 || insideH) b |= kTop;
      if (r == rows || insideH) b |= kBottom;
      if (c == 1 || insideV) b |= kLeft;
      if (c == columns || insideV) b |= kRight;
      At(r, c).borders |= b;
    }
  }
}

void CExcelControl::FreezeHeading() {
  SelectCell(2);
  Current().frozenRow = 2;
}

void CExcelControl::SelectCell(int32_t row) { Current().selectedRow = row; }

void CExcelControl::SetSheetName(const std::u16string& name) { Current().name = DisplayToUtf8(name); }

std::string CExcelControl::ShownText(const Cell& cell) const {
  if (cell.kind == Cell::Text) return m_strings[cell.text];
  if (cell.kind == Cell::Empty) return {};
  if (const ShownNumber shown = m_formats[cell.numberFormat].shown) return shown(cell.number);
  char buf[32];
  snprintf(buf, sizeof buf, "%.10g", cell.number);
  return buf;
}

void CExcelControl::AutoFitColumns() {
  // Widths in character units of the default font; East Asian wide
  // characters count double, plus a little room on both sides.
  auto& widths = Current().widths;
  widths.assign(static_cast<size_t>(std::min(m_columnCount, 16384)), 0.0);
  for (const auto& row : Current().rows) {
    for (size_t c = 0; c < row.size() && c < widths.size(); ++c) {
      const std::string shown = ShownText(row[c]);
      if (shown.empty()) continue;
      const double width = static_cast<double>(DisplayWidth(NativeToDisplay(shown))) + 1.5;
      widths[c] = std::max(widths[c], std::min(width, 255.0));
    }
  }
}

namespace {

std::string ErrorText(int err) { return std::strerror(err); }

// A cell holds at most 32,767 characters; the writer counts bytes.
constexpr size_t kMaxCellBytes = 32767;

// Text that reads as an escaped character (_x0041_ stands for "A" in the
// file format) gets its underscore escaped as _x005F_, so that it is shown
// as written. The writer escapes control characters itself, the same way,
// and leaves such text alone.
std::string EscapeCellText(const std::string& text) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) &&
        hex(text[i + 3]) && hex(text[i + 4]) && hex(text[i + 5]) && text[i + 6] == '_') {
      out += "_x005F";
    }
    out += text[i];
  }
  return out;
}


// A cancelled save's reason.
const char* const kCancelledText = "the save was cancelled";

}  // namespace

bool CExcelControl::SaveAs(const std::string& path) {
  m_lastError.clear();
  // Every reason names the path asked for, never a temporary file.
  auto fail = [&](const std::string& why) {
    m_lastError = path + ": " + why;
    return false;
  };
  CAtomicFile file;
  if (!file.SetTarget(path)) return fail(ErrorText(file.Error()));
  if (Cancelled()) return fail(kCancelledText);
  if (!file.CreateTemporary()) return fail(ErrorText(file.Error()));
  {
    CQuietStderr quiet(m_quiet);
    if (!WriteWorkbook(file)) return fail(m_lastError);
  }
  if (!file.Sync()) return fail(ErrorText(file.Error()));
  if (Cancelled()) return fail(kCancelledText);
  if (!file.Commit()) return fail(ErrorText(file.Error()));
  return true;
}

bool CExcelControl::WriteWorkbook(const CAtomicFile& out) {
  const std::string& file = out.TemporaryPath();
  // Rows are written in order and freed as they go. The writer's own
  // temporary files go beside the target too: a full file system then fails
  // the writes into the workbook, which the writer checks, rather than only
  // its temporary files, which it does not (the workbook is read back below
  // for that reason).
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  std::string tmpdir = out.Folder();
  options.tmpdir = tmpdir.data();
  lxw_workbook* workbook = workbook_new_opt(file.c_str(), &options);
  if (workbook == nullptr) {
    m_lastError = ErrorText(ENOMEM);
    return false;
  }
  std::map<int, lxw_format*> formats;  // by number format and borders
  auto formatFor = [&](const Cell& cell) -> lxw_format* {
    if (cell.numberFormat == 0 && cell.borders == 0) return nullptr;
    const int key = cell.numberFormat * 16 + cell.borders;
    auto it = formats.find(key);
    if (it != formats.end()) return it->second;
    lxw_format* f = workbook_add_format(workbook);
    if (cell.numberFormat != 0) format_set_num_format(f, m_formats[cell.numberFormat].code.c_str());
    if (cell.borders & kTop) format_set_top(f, LXW_BORDER_THIN);
    if (cell.borders & kBottom) format_set_bottom(f, LXW_BORDER_THIN);
    if (cell.borders & kLeft) format_set_left(f, LXW_BORDER_THIN);
    if (cell.borders & kRight) format_set_right(f, LXW_BORDER_THIN);
    return formats.emplace(key, f).first->second;
  };
  lxw_error error = LXW_NO_ERROR;
  bool cancelled = false;
  for (const Sheet& s : m_sheets) {
    // A name the writer would refuse is caught here, before the writer
    // refuses it with a message of its own on standard error.
    if (workbook_validate_sheet_name(workbook, s.name.c_str()) != LXW_NO_ERROR) {
      m_lastError = "invalid sheet name: " + s.name;
      workbook_close(workbook);
      return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, s.name.c_str());
    if (sheet == nullptr) {
      error = LXW_ERROR_MEMORY_MALLOC_FAILED;
      break;
    }
    for (size_t c = 0; c < s.widths.size(); ++c) {
      if (s.widths[c] > 0) {
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), s.widths[c], nullptr);
      }
    }
    if (s.frozenRow > 1) worksheet_freeze_panes(sheet, static_cast<lxw_row_t>(s.frozenRow - 1), 0);
    if (s.selectedRow >= 1) {
      const auto r = static_cast<lxw_row_t>(s.selectedRow - 1);
      worksheet_set_selection(sheet, r, 0, r, 0);
    }
    for (size_t r = 0; r < s.rows.size() && error == LXW_NO_ERROR && !cancelled; ++r) {
      cancelled = Cancelled();
      for (size_t c = 0; c < s.rows[r].size() && error == LXW_NO_ERROR && !cancelled; ++c) {
        const Cell& cell = s.rows[r][c];
        const auto row = static_cast<lxw_row_t>(r);
        const auto col = static_cast<lxw_col_t>(c);
        lxw_format* format = formatFor(cell);
        switch (cell.kind) {
          case Cell::Empty:
            if (format != nullptr) error = worksheet_write_blank(sheet, row, col, format);
            break;
          case Cell::Text: {
            std::string text = m_strings[cell.text];
            // A cell holds at most 32,767 characters.
            if (text.size() > kMaxCellBytes) {
              size_t cut = kMaxCellBytes;
              while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
              text.resize(cut);
            }
            error = worksheet_write_string(sheet, row, col, EscapeCellText(text).c_str(), format);
            break;
          }
          case Cell::Number:
            error = worksheet_write_number(sheet, row, col, cell.number, format);
            break;
          case Cell::Formula:
            error = worksheet_write_formula_num(sheet, row, col, m_strings[cell.text].c_str(), format,
                                                cell.number);
            break;
        }
      }
    }
    if (error != LXW_NO_ERROR || cancelled) break;
  }
  // The writer frees its sheets only in workbook_close(), which also writes
  // what it holds; after a failure the file is thrown away.
  errno = 0;
  const lxw_error closed = workbook_close(workbook);
  const int closeErrno = errno;  // the writer reports failed file operations through errno
  if (cancelled) {
    m_lastError = kCancelledText;
    return false;
  }
  if (error != LXW_NO_ERROR) {
    m_lastError = lxw_strerror(error);
    return false;
  }
  if (closed != LXW_NO_ERROR) {
    m_lastError = closeErrno != 0 ? ErrorText(closeErrno) : lxw_strerror(closed);
    return false;
  }
  std::string problem;
  if (!CheckWorkbookFile(file, problem)) {
    // The writer's temporary files take unchecked writes: a part cut short
    // is the trace of a write that failed, most likely for want of room.
    m_lastError = out.FileSystemFull() ? ErrorText(ENOSPC)
                                       : "the workbook was written incompletely (" + problem + ")";
    return false;
  }
  return true;
}
