/*
 * Lays a summary out on one sheet in two stages. The first works out the rows of each table and
 * declares formats, grids and widths from them; the second writes the cells from top to bottom
 * using the same positions, and the chart comes last. A change to the layout belongs in the Placed
 * computation, since the decorations, the SUM ranges and the chart all read it.
 */
#include "report/SummarySheet.h"

#include <string>
#include <vector>

#include "engine/DateTime.h"
#include "report/TableSheets.h"

namespace {

std::u16string Decimal(int64_t n) { return AsciiToU16(std::to_string(n)); }

// Where a table goes: its title, heading, first and last rows and totals row.
struct Placed {
  // Sheet rows counted from 1, both ends included.
  int32_t title = 0, heading = 0, first = 0, last = 0, totals = 0;
};

}  // namespace

void WriteSummarySheet(CExcelControl& excel, const CSummary& summary) {
  // The rows of everything first: every decoration is declared before the
  // rows go out.
  const auto figureRows = static_cast<int32_t>(summary.figures.size());
  // Row 1 is the heading and the figures start at row 2. Four figures end at row 5, so the first
  // title goes to row 7; with three names its heading is row 8, its items 9 to 11, its totals 12,
  // and the next title is row 14.
  int32_t next = figureRows + 3;  // a blank row after the numbers of files
  std::vector<Placed> placed;
  for (const CSummaryTable& table : summary.tables) {
    Placed p;
    p.title = next;
    p.heading = next + 1;
    p.first = next + 2;
    // Without rows this is first - 1, which puts the totals row directly under the heading.
    p.last = p.first + static_cast<int32_t>(table.rows.size()) - 1;
    p.totals = p.last + 1;
    placed.push_back(p);
    next = p.totals + 2;
  }
  excel.AddSheet(u"集計");
  excel.SetRangeFormat(2, figureRows + 1, 2, 2, kCountFormat, ShownCount);
  excel.DrawGrid(figureRows + 1, 2);
  for (size_t t = 0; t < summary.tables.size(); ++t) {
    const auto columns = static_cast<int32_t>(summary.tables[t].columns.size());
    // The names take sheet column 1, so the number columns run from 2 to columns + 1.
    excel.SetRangeFormat(placed[t].first, placed[t].totals, 2, columns + 1, kCountFormat, ShownCount);
    excel.DrawGridFrom(placed[t].heading, placed[t].totals, columns + 1);
    excel.KeepTogether(placed[t].title, placed[t].totals);
  }
  excel.AutoFitColumns();
  excel.WrapColumn(1, 40);  // the names: languages, folders, encodings
  excel.SelectCell(1);

  const CCellValue heading[] = {CCellValue::MakeText(u"項目"), CCellValue::MakeText(u"ファイル数")};
  excel.PutRow(1, heading);
  std::vector<CCellValue> row;
  for (int32_t f = 0; f < figureRows; ++f) {
    const CSummaryFigure& figure = summary.figures[static_cast<size_t>(f)];
    row = {CCellValue::MakeText(figure.label), CCellValue::MakeNumber(static_cast<double>(figure.value))};
    excel.PutRow(f + 2, row);
  }
  // A failed save is noticed between tables, not within one.
  for (size_t t = 0; t < summary.tables.size() && !excel.Failed(); ++t) {
    const CSummaryTable& table = summary.tables[t];
    const Placed& p = placed[t];
    excel.PutLabel(p.title, 1, table.title);
    row.assign(1, CCellValue::MakeText(table.nameHeading));
    for (const CSummaryColumn& column : table.columns) row.push_back(CCellValue::MakeText(column.heading));
    excel.PutRow(p.heading, row);
    for (size_t r = 0; r < table.rows.size(); ++r) {
      const CSummaryLine& line = table.rows[r];
      row.assign(1, CCellValue::MakeText(line.name));
      for (const uint64_t value : line.values) row.push_back(CCellValue::MakeNumber(static_cast<double>(value)));
      excel.PutRow(p.first + static_cast<int32_t>(r), row);
    }
    const std::vector<uint64_t> totals = table.Totals();
    const auto lastColumn = static_cast<int32_t>(table.columns.size()) + 1;
    if (table.rows.empty()) {
      // Nothing to add up: a SUM over no rows would take in the heading.
      row.assign(1, CCellValue::MakeText(u"合計"));
      for (size_t c = 0; c < totals.size(); ++c) row.push_back(CCellValue::MakeNumber(0));
      excel.PutRow(p.totals, row);
      continue;
    }
    excel.PutLabel(p.totals, 1, u"合計");
    const std::vector<double> results(totals.begin(), totals.end());
    // Written for column 2 and handed over with the columns it is to fill; items in rows 9 to 11
    // give "=SUM(R9C2:R11C2)". `results` has one value per column from 2 to lastColumn, in order.
    excel.PutSumFormula(p.totals, u"=SUM(R" + Decimal(p.first) + u"C2:R" + Decimal(p.last) + u"C2)", 2, lastColumn,
                        results);
  }
  // The chart of the table by language, under the tables.
  if (!summary.tables.empty() && !summary.tables[0].rows.empty() && !summary.chartColumns.empty()) {
    CExcelControl::BarChart chart;
    chart.title = summary.chartTitle;
    chart.firstRow = placed[0].first;
    chart.lastRow = placed[0].last;
    chart.stacked = summary.stacked;
    for (const size_t c : summary.chartColumns) {
      // Column indexes count from 0 without the name column, sheet columns from 1 with it: index 5
      // is sheet column 7.
      chart.series.push_back({summary.tables[0].columns[c].heading, static_cast<int32_t>(c) + 2});
    }
    // After the layout loop `next` is two rows below the last totals row, so a blank row separates
    // the chart from the tables.
    chart.anchorRow = next;
    chart.pageBreak = true;
    excel.InsertBarChart(chart);
  }
}
