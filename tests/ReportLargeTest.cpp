// A workbook of more files than a sheet has rows (1,048,576 in .xlsx), built
// and saved at full size; the continuation logic itself is tested on small
// sheets in ReportTest. Labelled "large": it takes a minute or more.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/ExcelControl.h"
#include "report/ReportRows.h"
#include "report/XlsxWriter.h"
#include "tests/TestSupport.h"
#include "tests/WorkbookDump.h"

namespace {

class ReportLargeTest : public ::testing::Test {};

TEST_F(ReportLargeTest, MoreFilesThanRowsFillASecondSheet) {
  constexpr uint32_t kFiles = 1048700;
  CItemFileList files;
  files.reserve(kFiles);
  uint64_t lines = 0;
  for (uint32_t i = 1; i <= kFiles; ++i) {
    auto item = std::make_unique<CItemFile>("/src/d" + std::to_string(i % 1000) + "/f" + std::to_string(i) + ".c");
    item->m_encoding = ShiftJis;
    item->m_counts.lines = i % 97;
    item->m_counts.effectiveLines = i % 97;
    item->m_fileSize = 100;
    item->m_modifiedTime = DateTimeValue::FromFields(2014, 3, 9, 17, 5, 42);
    item->m_countTime = DateTimeValue::FromFields(2026, 12, 15, 10, 0, 0);
    item->m_isCounted = 1;
    lines += item->m_counts.lines;
    files.push_back(std::move(item));
  }
  TempDir dir;
  const std::string path = dir.path() + "/large.xlsx";
  {
    CExcelControl excel;
    ASSERT_TRUE(excel.Begin(path)) << excel.LastError();
    BuildReport(excel, files);
    ASSERT_TRUE(excel.Save()) << excel.LastError();
  }
  const auto facts = ReadLargeWorkbook(path);
  auto all = [&facts](const std::string& key) { return AllOf(facts, key); };
  // The totals add up both sheets.
  const auto formulas = all("formula");
  const std::string total = "2 F127 " + std::to_string(lines) + " =SUM('カウント結果'!F2:F1048576,'カウント結果 (2)'!F2:F126)";
  EXPECT_NE(std::find(formulas.begin(), formulas.end(), total), formulas.end()) << total;
  EXPECT_EQ(all("sheets"), std::vector<std::string>{"2"});
  EXPECT_EQ(all("sheet"), (std::vector<std::string>{"1 カウント結果", "2 カウント結果 (2)"}));
  // Sheet 1: the heading and 1,048,575 files; sheet 2: the heading, the
  // other 125 files and the totals.
  EXPECT_EQ(all("rows"), (std::vector<std::string>{"1 1048576", "2 127"}));
  EXPECT_EQ(all("row"), (std::vector<std::string>{"1 1 連番", "1 1048575 1048574", "1 1048576 1048575",
                                                  "2 1 連番", "2 126 1048700", "2 127 合計"}));
}

}  // namespace
