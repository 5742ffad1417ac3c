/*
 * Turns result tables and the run record into sheets of one workbook held by a CExcelControl.
 * WriteTableSheets describes a table to BuildTableSheets through a CTableLayout, whose callbacks
 * deliver the rows by index, while WriteRecordSheet drives the control directly. Both turn cells
 * into workbook values through SheetValue. CXlsxWriter owns the control and forwards to these
 * functions, so table and record sheets stand in the order of the Write calls.
 */
#include "report/XlsxWriter.h"

#include <string>
#include <vector>

#include "engine/DateTime.h"
#include "report/DiffRows.h"
#include "report/ReportRows.h"
#include "report/SummarySheet.h"
#include "report/TableSheets.h"

namespace {

// The date-time format; every date-time shows in it as the same 19
// characters, by which the columns are fitted.
const char16_t* const kTimeFormat = u"yyyy/mm/dd hh:mm:ss";
std::string ShownTime(double) { return "0000/00/00 00:00:00"; }

// The formats of the columns, one band per run of columns of a type: the
// date-times first, then the counts; only the counts run on into the totals
// row.
std::vector<CColumnBand> Bands(const CReportTable& table) {
  // With one text column, two date-time columns and two count columns, the first pass makes a band
  // over columns 2 to 3 and the second pass one over 4 to 5.
  std::vector<CColumnBand> bands;
  for (const CellType type : {CellType::DateTime, CellType::Count}) {
    for (size_t c = 0; c < table.columns; ++c) {
      if (table.fields[c].type != type) continue;
      const auto column = static_cast<int32_t>(c) + 1;
      // totalsRow stands in for the band's type here. Without that test a count column right after
      // a date-time band would be merged into it and take its format.
      if (!bands.empty() && bands.back().lastColumn + 1 == column && (type == CellType::Count) == bands.back().totalsRow) {
        bands.back().lastColumn = column;
      } else if (type == CellType::Count) {
        bands.push_back({column, column, kCountFormat, ShownCount, true});
      } else {
        bands.push_back({column, column, kTimeFormat, ShownTime, false});
      }
    }
  }
  return bands;
}

// A cell as the workbook holds it.
CCellValue SheetValue(const CTableCell& cell) {
  switch (cell.kind) {
    case CTableCell::Text: return CCellValue::MakeText(cell.text);
    // A double holds whole numbers exactly up to 2^53.
    case CTableCell::Number: return CCellValue::MakeNumber(static_cast<double>(cell.number));
    case CTableCell::DateTime: {
      // A date that a spreadsheet could show becomes a date serial, rounded
      // to the second as it is shown; any other text stays as it is.
      double serial = 0.0;
      return cell.time.ToSheetSerial(serial) ? CCellValue::MakeDateTime(serial)
                                             : CCellValue::MakeText(FormatDateTime(cell.time));
    }
    default: return {};
  }
}

}  // namespace

void WriteTableSheets(CExcelControl& excel, const CReportTable& table) {
  const std::vector<std::u16string_view> headings = table.Headings();
  const std::vector<CColumnBand> bands = Bands(table);
  CTableLayout layout;
  layout.name = table.name;
  layout.pageHeader = PageHeader(table.sources);
  layout.headings = headings;
  layout.bands = bands;
  layout.totalsRow = table.totalsRow;
  // Sheet columns count from 1, so 0 in firstSum can mean that no Count column has been met yet.
  // Counts at indices 3, 4 and 5 give firstSum 4 and lastSum 6.
  for (size_t c = 0; c < table.columns; ++c) {
    if (table.fields[c].type != CellType::Count) continue;
    const auto column = static_cast<int32_t>(c) + 1;
    if (layout.firstSum == 0) layout.firstSum = column;
    layout.lastSum = column;
  }
  std::vector<uint8_t> wrapWidths;
  for (size_t c = 0; c < table.columns; ++c) wrapWidths.push_back(table.fields[c].wrapWidth);
  layout.wrapWidths = wrapWidths;
  if (table.hidden) layout.rowHidden = [&table](uint32_t index) { return table.hidden(index); };
  // One row object is refilled for each index asked for. The callbacks hold it and the table by
  // reference, so the layout must not be used after this function returns.
  CTableRow cells;
  layout.rowValues = [&](uint32_t index, std::vector<CCellValue>& row) {
    table.Row(index, cells);
    // Cells are appended without clearing the row first, so it has to arrive empty to hold just
    // this row.
    for (size_t c = 0; c < table.columns; ++c) row.push_back(SheetValue(cells.cells[c]));
  };
  BuildTableSheets(excel, layout, table.rows);
}

void BuildReport(CExcelControl& excel, const CItemFileList& files) { WriteTableSheets(excel, CountTable(files)); }

void BuildDiffReport(CExcelControl& excel, const CDiffFileList& entries, const CItemFileList& newFiles) {
  WriteTableSheets(excel, DiffTable(entries));
  WriteTableSheets(excel, CountTable(newFiles));
}

void WriteRecordSheet(CExcelControl& excel, const CRunRecord& run) {
  const std::vector<CRecordRow> rows = RecordRows(run);
  const auto count = static_cast<int32_t>(rows.size());
  excel.AddSheet(u"条件");
  // A size is a number, shown as the counts are.
  excel.SetBandFormat(count, 1, 2, kCountFormat, ShownCount);
  // The grid takes in the heading: 5 records give 6 rows.
  excel.DrawGrid(count + 1, 2);
  excel.FreezeHeading();
  excel.AutoFitColumns();
  excel.SelectCell(1);
  const CCellValue heading[] = {CCellValue::MakeText(u"項目"), CCellValue::MakeText(u"内容")};
  excel.PutRow(1, heading);
  std::vector<CCellValue> row(2);
  for (int32_t r = 0; r < count; ++r) {
    const CRecordRow& record = rows[static_cast<size_t>(r)];
    row[0] = CCellValue::MakeText(record.label);
    row[1] = SheetValue(record.value);
    // Row 1 is the heading, so record 0 goes to row 2.
    excel.PutRow(r + 2, row);
  }
}

// Rows and columns fall back separately to the kXlsxRows and kXlsxColumns limits when their
// setting is not above zero.
CXlsxWriter::CXlsxWriter(const CReportWriterSettings& settings)
    : m_excel(settings.rows > 0 ? settings.rows : kXlsxRows, settings.columns > 0 ? settings.columns : kXlsxColumns) {
  m_excel.SetCancelFlag(settings.cancel, settings.alsoCancel);
  m_excel.SetQuiet(settings.quiet);
}

std::u16string CXlsxWriter::Extension() const { return u"xlsx"; }
std::u16string CXlsxWriter::FileFilter() const { return u"Excel(*.xlsx)|*.xlsx||"; }
bool CXlsxWriter::Begin(const std::string& path) { return m_excel.Begin(path); }
void CXlsxWriter::Write(const CReportTable& table) { WriteTableSheets(m_excel, table); }
void CXlsxWriter::WriteSummary(const CSummary& summary) { WriteSummarySheet(m_excel, summary); }
void CXlsxWriter::WriteRecord(const CRunRecord& run) { WriteRecordSheet(m_excel, run); }
bool CXlsxWriter::Save() { return m_excel.Save(); }
const std::string& CXlsxWriter::LastError() const { return m_excel.LastError(); }
