// A workbook of more files than a sheet has rows (1,048,576 in .xlsx), built
// and saved at full size; the continuation logic itself is tested on small
// sheets in ReportTest. Labelled "large": it takes a minute or more.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "report/ExcelControl.h"
#include "report/ReportLayout.h"
#include "tests/TestSupport.h"

namespace {

// Runs the reader script's streaming mode and returns its lines by key and
// what follows the key.
std::multimap<std::string, std::string> ReadLarge(const std::string& path) {
  const std::string command = "/usr/bin/python3 " VELMORA_TEST_DIR "/dump_xlsx.py --large '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0) << text;
  std::multimap<std::string, std::string> facts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    facts.emplace(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
  }
  return facts;
}

class ReportLargeTest : public LanguageTableTest {};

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
    BuildReport(excel, files);
    // The totals add up both sheets.
    ASSERT_EQ(excel.SheetCount(), 2);
    excel.SelectSheet(2);
    const CExcelControl::Cell* total = excel.CellAt(127, 6);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(excel.TextOf(*total), "=SUM('カウント結果'!F2:F1048576,'カウント結果 (2)'!F2:F126)");
    EXPECT_EQ(total->number, static_cast<double>(lines));
    ASSERT_TRUE(excel.SaveAs(path)) << excel.LastError();
  }
  const auto facts = ReadLarge(path);
  auto all = [&facts](const std::string& key) {
    std::vector<std::string> values;
    for (auto [it, end] = facts.equal_range(key); it != end; ++it) values.push_back(it->second);
    return values;
  };
  EXPECT_EQ(all("sheets"), std::vector<std::string>{"2"});
  EXPECT_EQ(all("sheet"), (std::vector<std::string>{"1 カウント結果", "2 カウント結果 (2)"}));
  // Sheet 1: the heading and 1,048,575 files; sheet 2: the heading, the
  // other 125 files and the totals.
  EXPECT_EQ(all("rows"), (std::vector<std::string>{"1 1048576", "2 127"}));
  EXPECT_EQ(all("row"), (std::vector<std::string>{"1 1 連番", "1 1048575 1048574", "1 1048576 1048575",
                                                  "2 1 連番", "2 126 1048700", "2 127 合計"}));
}

}  // namespace
