// The result table is the one seam of every output: a table that neither a
// count nor a comparison makes goes to the table, the JSON, the CSV and the
// workbook alike, each showing the typed cells its own way.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/OutputFormat.h"
#include "report/ExcelControl.h"
#include "report/ReportTable.h"
#include "report/XlsxWriter.h"
#include "tests/TestSupport.h"
#include "tests/WorkbookDump.h"

namespace {

enum : uint16_t { kN, kName, kA, kB, kAt, kBytes, kFlag, kFields };

const CTableColumn kColumns[kFields] = {
    {"n", u"番号", CellType::Index},  {"name", u"名前", CellType::Text},   {"a", u"甲", CellType::Count},
    {"b", u"乙", CellType::Count},    {"at", u"日時", CellType::DateTime}, {"bytes", {}, CellType::Text},
    {"flag", {}, CellType::Flag},
};
constexpr CJsonMember Field(uint16_t f) { return {CJsonMember::Field, f, 0, {}}; }
const CJsonMember kJson[] = {
    Field(kN), Field(kName), Field(kBytes), {CJsonMember::Group, kA, kB, "pair"}, Field(kAt), Field(kFlag),
};
const CJsonMember kTotalsJson[] = {Field(kA), Field(kB)};

// Above 2^53: exact only where the number never passed through a double.
constexpr uint64_t kBig = 9007199254740993u;

CReportTable SmallTable() {
  CReportTable table;
  table.name = u"表";
  table.fields = kColumns;
  table.columns = kBytes;
  table.json = kJson;
  table.rows = 2;
  table.fill = [](size_t index, CTableRow& row) {
    auto& c = row.cells;
    c[kN].SetNumber(index);
    c[kFlag].SetFlag(index == 1);
    if (index == 1) {
      c[kName].SetText(u"=x,\x1b");
      c[kA].SetNumber(kBig);
      c[kB].SetNumber(5);
      c[kAt].SetDateTime(DateTimeValue::FromFields(2014, 3, 9, 17, 5, 42));
      c[kBytes].SetText(u"82a0");
    } else {
      c[kName].SetEmpty(u"(未)");  // shown by the table and the CSV only
      c[kBytes].SetAbsent();
    }
  };
  table.totals.cells.resize(kFields);
  table.totals.cells[kN].SetText(u"合計");
  table.totals.cells[kA].SetNumber(kBig);
  table.totals.cells[kB].SetNumber(5);
  table.totalsJson = kTotalsJson;
  return table;
}

}  // namespace

TEST(OutputTableTest, AnyTableGoesToEveryOutput) {
  const CReportTable table = SmallTable();
  std::ostringstream text, json, csv;
  WriteTable(text, table);
  WriteJson(json, table);
  WriteCsv(csv, table);
  EXPECT_EQ(text.str(),
            "番号  名前     甲                乙  日時\n"
            "   1  =x,\\x1b  9007199254740993   5  2014/03/09 17:05:42\n"
            "   2  (未)\n"
            "合計           9007199254740993   5\n");
  EXPECT_EQ(json.str(),
            "{\"files\":[{\"n\":1,\"name\":\"=x,\\u001b\",\"bytes\":\"82a0\",\"pair\":{\"a\":9007199254740993,"
            "\"b\":5},\"at\":\"2014/03/09 17:05:42\",\"flag\":true},"
            "{\"n\":2,\"name\":null,\"pair\":null,\"at\":null,\"flag\":false}],"
            "\"skipped_folders\":[],\"totals\":{\"a\":9007199254740993,\"b\":5}}\n");
  EXPECT_EQ(csv.str(),
            "番号,名前,甲,乙,日時\r\n"
            "1,\"'=x,\x1b\",9007199254740993,5,2014/03/09 17:05:42\r\n"
            "2,(未),,,\r\n");

  TempDir dir;
  const std::string path = dir.path() + "/t.xlsx";
  CExcelControl excel;
  ASSERT_TRUE(excel.Begin(path)) << excel.LastError();
  WriteTableSheets(excel, table);
  ASSERT_TRUE(excel.Save()) << excel.LastError();
  const Workbook book = ReadWorkbook(path);
  EXPECT_EQ(book.sheet, "表");
  EXPECT_EQ(book.at("E1").value, "日時");
  EXPECT_EQ(book.at("F1").type, "none");  // the fields only the JSON shows are no columns
  EXPECT_EQ(book.at("A2").type, "n");
  EXPECT_EQ(book.at("B2").value, "=x,\x1b");
  EXPECT_EQ(book.at("C2").type, "n");
  EXPECT_EQ(book.at("C2").format, "#,##0_~");  // the dump shows spaces as ~
  EXPECT_EQ(book.at("E2").type, "d");
  EXPECT_EQ(book.at("B3").type, "empty");  // no mark in the workbook
  EXPECT_EQ(book.at("C3").type, "empty");
  EXPECT_EQ(book.at("A4").value, "合計");
  EXPECT_EQ(book.at("D4").type, "f");
  EXPECT_EQ(book.at("D4").value, "=SUM(D2:D3)");
  EXPECT_EQ(book.at("E4").type, "empty");  // date-times are not added up
}
