#include "report/ExcelControl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "engine/ItemFile.h"
#include "report/ReportLayout.h"

bool ProbeExcel(std::u16string& extension) {
  extension = u"xlsx";
  return true;
}

CExcelControl::CExcelControl(int32_t rowCount, int32_t columnCount)
    : m_rowCount(rowCount), m_columnCount(columnCount) {}

CExcelControl::~CExcelControl() = default;

bool CExcelControl::Start() {
  m_started = true;
  return true;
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

}  // namespace

std::u16string CExcelControl::ConvertFormula(std::u16string_view f, int32_t columnShift) {
  std::u16string out;
  for (size_t i = 0; i < f.size();) {
    int32_t row = 0, column = 0;
    if (ReadReference(f, i, row, column)) out += CellName(row, column + columnShift);
    else out += f[i++];
  }
  return out;
}

CExcelControl::Cell& CExcelControl::At(int32_t row, int32_t column) {
  if (m_rows.size() < static_cast<size_t>(row)) m_rows.resize(static_cast<size_t>(row));
  auto& cells = m_rows[static_cast<size_t>(row) - 1];
  if (cells.size() < static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column));
  return cells[static_cast<size_t>(column) - 1];
}

const CExcelControl::Cell* CExcelControl::CellAt(int32_t row, int32_t column) const {
  if (row < 1 || column < 1 || m_rows.size() < static_cast<size_t>(row)) return nullptr;
  const auto& cells = m_rows[static_cast<size_t>(row) - 1];
  return cells.size() < static_cast<size_t>(column) ? nullptr : &cells[static_cast<size_t>(column) - 1];
}

uint32_t CExcelControl::AddString(std::string s) {
  m_strings.push_back(std::move(s));
  return static_cast<uint32_t>(m_strings.size() - 1);
}

void CExcelControl::SetBandFormat(int32_t count, int32_t width, int32_t firstColumn,
                                  const std::u16string& format) {
  if (m_rowCount < 2 || firstColumn > m_columnCount || firstColumn < 1) return;
  const int64_t lastRow = std::min<int64_t>(int64_t{count} + 1, m_rowCount);
  const int64_t lastColumn = std::min<int64_t>(int64_t{firstColumn} + width - 1, m_columnCount);
  const std::string text = DisplayToUtf8(format);
  auto it = std::find(m_formats.begin(), m_formats.end(), text);
  if (it == m_formats.end()) it = m_formats.insert(m_formats.end(), text);
  const auto index = static_cast<uint8_t>(it - m_formats.begin());
  for (int64_t r = 2; r <= lastRow; ++r) {
    for (int64_t c = firstColumn; c <= lastColumn; ++c) {
      At(static_cast<int32_t>(r), static_cast<int32_t>(c)).numberFormat = index;
    }
  }
}

void CExcelControl::PutBlock(const CReportBlock& block) {
  if (m_rowCount < 1 || m_columnCount < 1 || block.empty()) return;
  size_t columns = 0;
  for (const auto& row : block) columns = std::max(columns, row.size());
  if (block.size() > static_cast<size_t>(m_rowCount) || columns > static_cast<size_t>(m_columnCount)) {
    return;  // all or nothing, in one call
  }
  for (size_t r = 0; r < block.size(); ++r) {
    for (size_t c = 0; c < columns; ++c) {
      Cell& cell = At(static_cast<int32_t>(r + 1), static_cast<int32_t>(c + 1));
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

void CExcelControl::PutLabel(int32_t row, const std::u16string& text) {
  if (row > m_rowCount || m_columnCount < 1 || row < 1) return;
  Cell& cell = At(row, 1);
  cell.kind = text.empty() ? Cell::Empty : Cell::Text;
  cell.text = AddString(DisplayToUtf8(text));
}

void CExcelControl::PutSumFormula(int32_t row, const std::u16string& r1c1) {
  if (row > m_rowCount || m_columnCount < 6 || row < 1) return;
  const int32_t last = std::min(11, m_columnCount);
  // The formula names absolute cells; as with a formula entered into a
  // selected range, each cell's copy moves with its column. Each also carries
  // its result, for readers that do not recalculate.
  std::vector<std::pair<int32_t, int32_t>> refs;  // (row, column) of the first cell's references
  for (size_t i = 0; i < r1c1.size();) {
    int32_t r = 0, c = 0;
    if (ReadReference(r1c1, i, r, c)) refs.emplace_back(r, c);
    else ++i;
  }
  for (int32_t column = 6; column <= last; ++column) {
    const int32_t shift = column - 6;
    double sum = 0.0;
    // A SUM over one rectangle: the first two references are its corners.
    if (refs.size() >= 2) {
      for (int32_t r = refs[0].first; r <= refs[1].first; ++r) {
        for (int32_t c = refs[0].second + shift; c <= refs[1].second + shift; ++c) {
          const Cell* cell = CellAt(r, c);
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
  m_frozenRow = 2;
}

void CExcelControl::SelectCell(int32_t row) { m_selectedRow = row; }

void CExcelControl::SetSheetName(const std::u16string& name) { m_sheetName = DisplayToUtf8(name); }

namespace {

// Groups the digits of an integer in threes: 1234567 -> 1,234,567.
std::string Grouped(double value) {
  const std::string digits = std::to_string(static_cast<long long>(std::llround(std::fabs(value))));
  // Built forwards character by character: inserting into the digits makes
  // GCC 12 warn falsely (-Wrestrict) in optimised builds.
  std::string out;
  if (value < 0) out += '-';
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string CExcelControl::ShownText(const Cell& cell) const {
  if (cell.kind == Cell::Text) return m_strings[cell.text];
  if (cell.kind == Cell::Empty) return {};
  const std::string& format = m_formats[cell.numberFormat];
  if (format.find("yyyy") != std::string::npos) return "0000/00/00 00:00:00";
  if (format.find("#,##0") != std::string::npos) {
    return Grouped(cell.number) + (format.size() >= 2 && format.compare(format.size() - 2, 2, "_ ") == 0 ? " " : "");
  }
  char buf[32];
  snprintf(buf, sizeof buf, "%.10g", cell.number);
  return buf;
}

void CExcelControl::AutoFitColumns() {
  // Widths in character units of the default font; East Asian wide
  // characters count double, plus a little room on both sides.
  m_widths.assign(static_cast<size_t>(std::min(m_columnCount, 16384)), 0.0);
  for (const auto& row : m_rows) {
    for (size_t c = 0; c < row.size() && c < m_widths.size(); ++c) {
      const std::string shown = ShownText(row[c]);
      if (shown.empty()) continue;
      const double width = static_cast<double>(DisplayWidth(NativeToDisplay(shown))) + 1.5;
      m_widths[c] = std::max(m_widths[c], std::min(width, 255.0));
    }
  }
}

namespace {

// The process's file-creation mask, read without changing it.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "Umask:") {
      std::string value;
      status >> value;
      return static_cast<mode_t>(std::stoul(value, nullptr, 8));
    }
  }
  return 022;
}

std::string ErrorText(int err) { return std::strerror(err); }

// A cell holds at most 32,767 characters; the writer counts bytes.
constexpr size_t kMaxCellBytes = 32767;

}  // namespace

bool CExcelControl::SaveAs(const std::string& path) {
  m_lastError.clear();
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (name.empty() || (exists && S_ISDIR(st.st_mode))) {
    m_lastError = path + ": " + ErrorText(EISDIR);
    return false;
  }
  // A temporary file beside the target, renamed over it only once complete.
  std::string temp = dir + "/." + name + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    m_lastError = dir + ": " + ErrorText(errno);
    return false;
  }
  fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask()));
  close(fd);
  if (!WriteWorkbook(temp)) {
    unlink(temp.c_str());
    return false;
  }
  // Flushes the data before the rename, so a crash cannot leave an empty workbook.
  const int sync = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (sync >= 0) {
    fsync(sync);
    close(sync);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    m_lastError = path + ": " + ErrorText(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool CExcelControl::WriteWorkbook(const std::string& file) {
  // Rows are written in order and freed as they go.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(file.c_str(), &options);
  if (workbook == nullptr) {
    m_lastError = file + ": cannot create the workbook";
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, m_sheetName.c_str());
  if (sheet == nullptr) {
    m_lastError = "invalid sheet name: " + m_sheetName;
    workbook_close(workbook);
    return false;
  }
  std::map<int, lxw_format*> formats;  // by number format and borders
  auto formatFor = [&](const Cell& cell) -> lxw_format* {
    if (cell.numberFormat == 0 && cell.borders == 0) return nullptr;
    const int key = cell.numberFormat * 16 + cell.borders;
    auto it = formats.find(key);
    if (it != formats.end()) return it->second;
    lxw_format* f = workbook_add_format(workbook);
    if (cell.numberFormat != 0) format_set_num_format(f, m_formats[cell.numberFormat].c_str());
    if (cell.borders & kTop) format_set_top(f, LXW_BORDER_THIN);
    if (cell.borders & kBottom) format_set_bottom(f, LXW_BORDER_THIN);
    if (cell.borders & kLeft) format_set_left(f, LXW_BORDER_THIN);
    if (cell.borders & kRight) format_set_right(f, LXW_BORDER_THIN);
    return formats.emplace(key, f).first->second;
  };
  for (size_t c = 0; c < m_widths.size(); ++c) {
    if (m_widths[c] > 0) {
      worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), m_widths[c], nullptr);
    }
  }
  if (m_frozenRow > 1) worksheet_freeze_panes(sheet, static_cast<lxw_row_t>(m_frozenRow - 1), 0);
  if (m_selectedRow >= 1) {
    const auto r = static_cast<lxw_row_t>(m_selectedRow - 1);
    worksheet_set_selection(sheet, r, 0, r, 0);
  }
  lxw_error error = LXW_NO_ERROR;
  for (size_t r = 0; r < m_rows.size() && error == LXW_NO_ERROR; ++r) {
    for (size_t c = 0; c < m_rows[r].size() && error == LXW_NO_ERROR; ++c) {
      const Cell& cell = m_rows[r][c];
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
          error = worksheet_write_string(sheet, row, col, text.c_str(), format);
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
  const lxw_error closed = workbook_close(workbook);
  if (error == LXW_NO_ERROR) error = closed;
  if (error != LXW_NO_ERROR) {
    m_lastError = file + ": " + lxw_strerror(error);
    return false;
  }
  return true;
}
