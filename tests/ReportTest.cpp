#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "platform/ShellExecute.h"
#include "job/Excel.h"
#include "job/JobMessages.h"
#include "report/ExcelControl.h"
#include "report/ReportRows.h"
#include "report/RunRecord.h"
#include "report/XlsxWriter.h"
#include "report/WorkbookCheck.h"
#include "tests/TestSupport.h"
#include "tests/WorkbookDump.h"

namespace {

std::unique_ptr<CItemFile> Counted(const std::string& path, uint32_t lines, uint32_t size) {
  auto item = std::make_unique<CItemFile>(path);
  item->m_encoding = ShiftJis;
  item->m_counts.lines = lines;
  item->m_counts.effectiveLines = lines - 1;
  item->m_counts.effectiveChars = lines * 10;
  item->m_counts.commentLines = 1;
  item->m_counts.blankLines = 0;
  item->m_fileSize = size;
  item->m_modifiedTime = DateTimeValue::FromFields(2014, 3, 9, 17, 5, 42);
  item->m_countTime = DateTimeValue::FromFields(2026, 12, 15, 10, 0, 0);
  item->m_isCounted = 1;
  return item;
}

// Writes the count workbook of `files` to `path`, as the report worker does.
bool SaveReport(CExcelControl& excel, const CItemFileList& files, const std::string& path) {
  excel.Begin(path);
  BuildReport(excel, files);
  return excel.Save();
}

class ReportTest : public ::testing::Test {
 protected:
  Workbook Save(const CItemFileList& files, int32_t rows = kXlsxRows, int32_t columns = kXlsxColumns) {
    CExcelControl excel(rows, columns);
    const std::string path = m_dir.path() + "/report.xlsx";
    EXPECT_TRUE(excel.Begin(path)) << excel.LastError();
    BuildReport(excel, files);
    EXPECT_TRUE(excel.Save()) << excel.LastError();
    return ReadWorkbook(path);
  }
  TempDir m_dir;
};

TEST_F(ReportTest, OneFile) {
  CItemFileList files;
  files.push_back(Counted("/src/main.c", 1234567, 2000));
  const Workbook wb = Save(files);
  EXPECT_EQ(wb.sheets, 1);
  EXPECT_EQ(wb.sheet, "カウント結果");
  EXPECT_EQ(wb.freeze, "A2");
  EXPECT_EQ(wb.active, "A1");
  const char* headings[] = {"連番", "フォルダー", "ファイル", "文字コード", "言語", "行数", "有効行数",
                            "有効文字数", "コメント行数", "空行数", "ファイルサイズ", "更新日時", "カウント日時"};
  for (int c = 0; c < 13; ++c) {
    const std::string name = DisplayToUtf8(CExcelControl::CellName(1, c + 1));
    EXPECT_EQ(wb.at(name).value, headings[c]);
    EXPECT_EQ(wb.at(name).type, "s");
    EXPECT_EQ(wb.at(name).format, "General");
  }
  EXPECT_EQ(wb.at("A2").type, "n");
  EXPECT_EQ(wb.at("A2").value, "1");
  EXPECT_EQ(wb.at("B2").value, "/src");
  EXPECT_EQ(wb.at("C2").value, "main.c");
  EXPECT_EQ(wb.at("D2").value, "SHIFT-JIS");
  EXPECT_EQ(wb.at("E2").value, "C");
  EXPECT_EQ(wb.at("F2").type, "n");
  EXPECT_EQ(wb.at("F2").value, "1234567");
  EXPECT_EQ(wb.at("F2").format, "#,##0_~");
  EXPECT_EQ(wb.at("L2").type, "d");
  EXPECT_EQ(wb.at("L2").value, "2014-03-09 17:05:42");
  EXPECT_EQ(wb.at("L2").format, "yyyy/mm/dd~hh:mm:ss");
  EXPECT_EQ(wb.at("M2").value, "2026-12-15 10:00:00");
  // Totals: the label, one SUM per column with its result, no date format.
  EXPECT_EQ(wb.at("A3").value, "合計");
  EXPECT_EQ(wb.at("F3").value, "=SUM(F2:F2)");
  EXPECT_EQ(wb.at("K3").value, "=SUM(K2:K2)");
  EXPECT_EQ(wb.cached.at("F3"), "1234567");
  EXPECT_EQ(wb.cached.at("K3"), "2000");
  EXPECT_EQ(wb.at("K3").format, "#,##0_~");
  EXPECT_EQ(wb.at("L3").format, "General");
  // Every cell of A1:M3 is ruled on all four sides; nothing outside it.
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 13; ++c) {
      EXPECT_EQ(wb.at(DisplayToUtf8(CExcelControl::CellName(r, c))).borders, "TLBR") << r << "," << c;
    }
  }
  EXPECT_EQ(wb.at("N1").type, "none");
  EXPECT_EQ(wb.at("A4").type, "none");
}

TEST_F(ReportTest, ThreeFilesWithOneNotCountedAndNamesThatLookLikeNumbers) {
  CItemFileList files;
  files.push_back(Counted("/2014/0123", 10, 100));
  files.push_back(std::make_unique<CItemFile>("/src/1/2.vb"));  // never counted
  files.push_back(Counted("noslash.sql", 5, 50));
  files.back()->m_modifiedTime.status = DateTimeValue::Invalid;
  files.push_back(Counted("/ends/in/", 0, 0));
  const Workbook wb = Save(files);
  EXPECT_EQ(wb.at("B2").value, "/2014");
  EXPECT_EQ(wb.at("B2").type, "s");
  EXPECT_EQ(wb.at("C2").value, "0123");
  EXPECT_EQ(wb.at("C2").type, "s");
  // The record that was not counted keeps its number, folder, file and language.
  EXPECT_EQ(wb.at("A3").value, "2");
  EXPECT_EQ(wb.at("C3").value, "2.vb");
  EXPECT_EQ(wb.at("E3").value, "VB");
  for (const char* empty : {"D3", "F3", "G3", "H3", "I3", "J3", "K3", "L3", "M3"}) {
    EXPECT_EQ(wb.at(empty).type, "empty") << empty;
  }
  EXPECT_EQ(wb.at("A4").value, "3");
  EXPECT_EQ(wb.at("B4").type, "empty");  // no "/" in the path: no folder
  EXPECT_EQ(wb.at("C4").value, "noslash.sql");
  EXPECT_EQ(wb.at("L4").type, "s");
  EXPECT_EQ(wb.at("L4").value, "Invalid DateTime");
  EXPECT_EQ(wb.at("B5").value, "/ends/in");
  EXPECT_EQ(wb.at("C5").type, "empty");  // a path ending in "/": no file name
  EXPECT_EQ(wb.at("F5").value, "0");     // a count of 0 is a number, not empty
  EXPECT_EQ(wb.at("F6").value, "=SUM(F2:F5)");
  EXPECT_EQ(wb.cached.at("F6"), "15");
  EXPECT_EQ(wb.cached.at("K6"), "150");
  EXPECT_EQ(wb.at("D3").borders, "TLBR");
}

// File rows that do not fit go on to continuation sheets, each with the
// heading, formats, grid, fitted widths and frozen heading of the first; the
// totals row follows the last file row and adds up every sheet.
TEST_F(ReportTest, RowsBeyondTheSheetGoOnToContinuationSheets) {
  const struct {
    int32_t rows;
    uint32_t files;
    std::vector<uint32_t> perSheet;  // file rows on each sheet
    const char* sum;                 // the totals formula of column F
  } cases[] = {
      {4, 2, {2}, "=SUM(F2:F3)"},  // filled exactly: one sheet, as ever
      {3, 2, {2, 0}, "=SUM('カウント結果'!F2:F3)"},  // the totals row alone goes on
      {4, 7, {3, 3, 1}, "=SUM('カウント結果'!F2:F4,'カウント結果 (2)'!F2:F4,'カウント結果 (3)'!F2:F2)"},
      {2, 2, {1, 1, 0}, "=SUM('カウント結果'!F2:F2,'カウント結果 (2)'!F2:F2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.files << " files");
    CItemFileList files;
    for (uint32_t i = 1; i <= c.files; ++i) files.push_back(Counted("/a/f" + std::to_string(i) + ".c", i, 10 * i));
    const Workbook wb = Save(files, c.rows, 20);
    ASSERT_EQ(wb.sheets, static_cast<int>(c.perSheet.size()));
    uint32_t index = 0;
    for (size_t k = 0; k < c.perSheet.size(); ++k) {
      const std::string sheet = std::to_string(k + 1);
      const std::string p = k == 0 ? "" : sheet + "!";
      EXPECT_EQ(wb.names[k], k == 0 ? "カウント結果" : "カウント結果 (" + sheet + ")");
      EXPECT_EQ(wb.freezes[k], "A2");
      EXPECT_EQ(wb.actives[k], "A1");
      EXPECT_EQ(wb.prints[k], PrintReady());
      EXPECT_EQ(wb.at(p + "A1").value, "連番");
      EXPECT_EQ(wb.at(p + "M1").value, "カウント日時");
      EXPECT_GT(wb.widths.count(sheet + "!C"), 0u);
      const int last = static_cast<int>(c.perSheet[k]) + 1;  // the last file row
      for (int r = 2; r <= last; ++r) {
        const std::string row = std::to_string(r);
        ++index;
        EXPECT_EQ(wb.at(p + "A" + row).value, std::to_string(index));
        EXPECT_EQ(wb.at(p + "C" + row).value, "f" + std::to_string(index) + ".c");
        EXPECT_EQ(wb.at(p + "F" + row).format, "#,##0_~");
        EXPECT_EQ(wb.at(p + "L" + row).format, "yyyy/mm/dd~hh:mm:ss");
        EXPECT_EQ(wb.at(p + "M" + row).borders, "TLBR");
      }
      const std::string next = std::to_string(last + 1);
      if (k + 1 < c.perSheet.size()) {
        EXPECT_EQ(wb.at(p + "A" + next).type, "none");
        continue;
      }
      EXPECT_EQ(wb.at(p + "A" + next).value, "合計");
      EXPECT_EQ(wb.at(p + "F" + next).value, c.sum);
      EXPECT_EQ(wb.at(p + "M" + next).borders, "TLBR");
      EXPECT_EQ(wb.cached.at(p + "F" + next), std::to_string(c.files * (c.files + 1) / 2));
      EXPECT_EQ(wb.cached.at(p + "K" + next), std::to_string(10 * c.files * (c.files + 1) / 2));
      EXPECT_EQ(wb.at(p + "A" + std::to_string(last + 2)).type, "none");
    }
    EXPECT_EQ(index, c.files);
  }
}

TEST(ExcelControlTest, CellNamesAndFormulas) {
  const struct {
    int32_t row, column;
    const char16_t* name;
  } names[] = {{1, 1, u"A1"}, {1, 13, u"M1"}, {2, 6, u"F2"}, {10, 27, u"AA10"},
               {1, 26, u"Z1"}, {1, 52, u"AZ1"}, {1, 702, u"ZZ1"}, {1, 703, u"AAA1"},
               {1048576, 16384, u"XFD1048576"}, {0, 1, u""}, {1, 0, u""}};
  for (const auto& n : names) EXPECT_EQ(CExcelControl::CellName(n.row, n.column), n.name);
  EXPECT_EQ(CExcelControl::ConvertFormula(u"=SUM(R2C6:R4C6)"), u"=SUM(F2:F4)");
  EXPECT_EQ(CExcelControl::ConvertFormula(u"=SUM(R2C6:R4C6)", 5), u"=SUM(K2:K4)");
}

// Writes one sheet of the given size through `put` and reads it back.
Workbook WriteSheet(int32_t rows, int32_t columns, const std::function<void(CExcelControl&)>& put) {
  TempDir dir;
  const std::string path = dir.path() + "/sheet.xlsx";
  CExcelControl excel(rows, columns);
  EXPECT_TRUE(excel.Begin(path)) << excel.LastError();
  excel.AddSheet(u"Sheet1");
  put(excel);
  EXPECT_TRUE(excel.Save()) << excel.LastError();
  return ReadWorkbook(path);
}

TEST(ExcelControlTest, RangesAreCutToTheSheet) {
  // Inside lines only where the range asked for has them.
  EXPECT_EQ(WriteSheet(10, 10, [](CExcelControl& x) { x.DrawGrid(1, 3); }).at("B1").borders, "TLBR");
  EXPECT_EQ(WriteSheet(10, 10, [](CExcelControl& x) { x.DrawGrid(3, 1); }).at("A2").borders, "TLBR");
  WriteSheet(10, 10, [](CExcelControl& x) {
    x.DrawGrid(2, 2);
    x.DrawGrid(1, 1);
  });
  // Inside lines asked for, edges cut at the sheet's end.
  const Workbook cut = WriteSheet(2, 2, [](CExcelControl& x) { x.DrawGrid(5, 5); });
  EXPECT_NE(cut.at("B2").borders.find('B'), std::string::npos);
  EXPECT_EQ(cut.at("C3").type, "none");

  // The totals formula stops at the last column; below six columns, nothing.
  const Workbook eight = WriteSheet(10, 8, [](CExcelControl& x) { x.PutSumFormula(3, u"=SUM(R2C6:R2C6)", 6, 11, {}); });
  EXPECT_NE(eight.at("H3").type, "none");
  EXPECT_EQ(eight.at("H3").value, "=SUM(H2:H2)");
  EXPECT_EQ(eight.at("I3").type, "none");
  const Workbook five = WriteSheet(10, 5, [](CExcelControl& x) { x.PutSumFormula(3, u"=SUM(R2C6:R2C6)", 6, 11, {}); });
  EXPECT_EQ(five.at("E3").type, "none");

  // A band past the last column is cut; a one-row sheet gets no band.
  const Workbook narrow = WriteSheet(10, 7, [](CExcelControl& x) { x.SetBandFormat(3, 6, 6, u"#,##0_ "); });
  EXPECT_EQ(narrow.at("G4").format, "#,##0_~");
  EXPECT_EQ(narrow.at("H4").type, "none");
  EXPECT_EQ(narrow.at("F5").type, "none");
  const Workbook flat = WriteSheet(1, 20, [](CExcelControl& x) { x.SetBandFormat(3, 6, 6, u"#,##0_ "); });
  EXPECT_EQ(flat.at("F1").type, "none");
}

// Rows go out in order: a row put after a later one is left out, and the
// decorated rows in between are written all the same.
TEST(ExcelControlTest, RowsAboveOneGoneOutAreLeftOut) {
  const Workbook wb = WriteSheet(10, 10, [](CExcelControl& x) {
    x.DrawGrid(6, 2);
    x.PutLabel(3, 2, u"three");
    x.PutLabel(3, 1, u"also three");  // the same row, in any order
    x.PutLabel(5, 1, u"five");
    x.PutLabel(4, 1, u"too late");
  });
  EXPECT_EQ(wb.at("A3").value, "also three");
  EXPECT_EQ(wb.at("B3").value, "three");
  EXPECT_EQ(wb.at("A5").value, "five");
  EXPECT_EQ(wb.at("A4").type, "empty");
  EXPECT_EQ(wb.at("A4").borders, "TLBR");
  EXPECT_EQ(wb.at("B6").borders, "TLBR");
  EXPECT_EQ(wb.at("A7").type, "none");
}

// Rows are laid on pages of the sheet's own, each page after the first from
// a break, and the footer says how many there are: here a 15-point line on
// 448 points of a page, row 1 on each; a wrapped text's row takes its lines
// (40 characters in 8.5: 6 lines of 15 points) and a hidden row no room. The
// wrapped column is fitted no wider than its cap, and the sheet's pages are
// numbered from 1.
TEST(ExcelControlTest, PagesBreakWhereTheNextRowNoLongerFits) {
  const Workbook wb = WriteSheet(kXlsxRows, 20, [](CExcelControl& x) {
    x.AutoFitColumns();
    x.WrapColumn(2, 10);
    x.PutRow(1, std::vector{CCellValue::MakeText(u"a"), CCellValue::MakeText(u"b")});
    for (int32_t r = 2; r <= 70; ++r) {
      const std::u16string text = r == 10 ? std::u16string(40, u'x') : u"y";
      x.PutRow(r, std::vector{CCellValue::MakeNumber(r), CCellValue::MakeText(text)});
      if (r >= 20 && r < 30) x.HideRow(r);
    }
  });
  EXPECT_EQ(wb.prints[0], PrintReady(3));
  EXPECT_EQ(wb.pages[0], "1 34,62");
  EXPECT_EQ(wb.hiddenRows.size(), 10u);
  EXPECT_EQ(wb.hiddenRows.count("1!20"), 1u);
  EXPECT_EQ(wb.widths.at("1!B"), 10.7109375);  // 10 characters and the padding
  EXPECT_EQ(wb.wrapped.count("B10"), 1u);
  EXPECT_EQ(wb.wrapped.count("A10"), 0u);
}

// Widths as the file holds them: whole pixels of 7-pixel digits plus 5
// pixels of padding, in 1/256 of a character (5.5 characters: 6.28515625).
TEST(ExcelControlTest, ColumnsFitTheirWidestCellWithJapaneseCountedDouble) {
  const Workbook wb = WriteSheet(kXlsxRows, kXlsxColumns, [](CExcelControl& x) {
    x.AutoFitColumns();
    x.PutRow(1, std::vector{CCellValue::MakeText(u"ab"), CCellValue::MakeText(U16("日本語"))});
    x.PutRow(2, std::vector{CCellValue::MakeText(u"abcdef"), CCellValue::MakeNumber(1)});
  });
  EXPECT_GT(wb.widths.at("1!A"), 6.0);
  EXPECT_GT(wb.widths.at("1!B"), 6.0);
  EXPECT_LT(wb.widths.at("1!A"), wb.widths.at("1!B") + 0.5);
  EXPECT_EQ(wb.widths.count("1!C"), 0u);
}

// A number is as wide as its format shows it, which the caller says when it
// gives the format; a format it says nothing about shows the plain number.
TEST(ExcelControlTest, ColumnsFitTheTextEachFormatShows) {
  const Workbook wb = WriteSheet(10, 3, [](CExcelControl& x) {
    x.SetBandFormat(1, 1, 1, u"#,##0", [](double) { return std::string(30, '9'); });
    x.SetBandFormat(1, 1, 2, u"#,##0");
    x.AutoFitColumns();
    x.PutRow(1, std::vector{CCellValue::MakeText(u"a"), CCellValue::MakeText(u"b")});
    x.PutRow(2, std::vector{CCellValue::MakeNumber(1234), CCellValue::MakeNumber(1234)});
  });
  EXPECT_DOUBLE_EQ(wb.widths.at("1!A"), 32.28515625);  // 30 + 1.5
  EXPECT_DOUBLE_EQ(wb.widths.at("1!B"), 6.28515625);   // 4 + 1.5: "1234"
}

// A sheet far longer than one run of deflated rows reads back whole.
TEST_F(ReportTest, LongSheetsReadBackWhole) {
  CItemFileList files;
  for (int i = 1; i <= 30000; ++i) files.push_back(Counted("/a/" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".c", i % 50 + 1, 1));
  const std::string path = m_dir.path() + "/long.xlsx";
  CExcelControl excel;
  ASSERT_TRUE(SaveReport(excel, files, path)) << excel.LastError();
  const auto facts = ReadLargeWorkbook(path);
  EXPECT_EQ(AllOf(facts, "rows"), std::vector<std::string>{"1 30002"});
  EXPECT_EQ(AllOf(facts, "row"), (std::vector<std::string>{"1 1 連番", "1 30001 30000", "1 30002 合計"}));
  const auto formulas = AllOf(facts, "formula");
  ASSERT_FALSE(formulas.empty());
  EXPECT_EQ(formulas[0], "1 F30002 765000 =SUM(F2:F30001)");
}

// Totals add the counted records only, past what 32 bits hold.
// A printed header that names its sources never outgrows what the file
// format holds (255 characters): a long path loses its middle, never its
// ends, half an "&&" or half a character, and each source keeps a line. The
// workbook holds the header as made.
TEST_F(ReportTest, PageHeadersOfLongPathsFit) {
  const std::string japanese = "/データ&資料";
  std::string longPath;
  while (longPath.size() < 600) longPath += japanese;
  longPath += "/end.zip";
  CSourceIdentity folder;
  folder.path = "/short";
  CSourceIdentity archive;
  archive.kind = CSourceIdentity::Kind::Archive;
  archive.path = longPath;
  archive.sha256 = std::string(64, 'a');
  const struct {
    std::vector<CRunSource> sources;
    std::string header;  // empty: only its properties are checked
  } cases[] = {
      {{}, ""},
      {{{CRunSource::Side::Only, folder}}, "&L対象: /short"},
      {{{CRunSource::Side::Old, folder}, {CRunSource::Side::New, folder}}, "&L旧: /short\n新: /short"},
      {{{CRunSource::Side::Only, archive}}, ""},
      {{{CRunSource::Side::Old, archive}, {CRunSource::Side::New, archive}}, ""},
  };
  for (const auto& c : cases) {
    const std::string header = PageHeader(c.sources);
    SCOPED_TRACE(header);
    if (!c.header.empty() || c.sources.empty()) {
      EXPECT_EQ(header, c.header);
      continue;
    }
    EXPECT_LE(U16(header).size(), 255u);
    EXPECT_GE(U16(header).size(), 245u);  // the room is used, not thrown away
    EXPECT_EQ(U16(header).find(u'\uFFFD'), std::u16string::npos);  // whole characters only
    std::istringstream lines(header.substr(2));
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      EXPECT_NE(line.find("..."), std::string::npos);
      EXPECT_TRUE(line.ends_with("/end.zip (SHA-256 " + std::string(64, 'a') + ")")) << line;
      // Every "&" stays doubled: the runs of them are even.
      for (size_t i = 0; (i = line.find('&', i)) != std::string::npos;) {
        const size_t run = line.find_first_not_of('&', i) - i;
        EXPECT_EQ(run % 2, 0u) << line;
        i += run;
      }
    }
    EXPECT_EQ(count, c.sources.size());
  }
  CItemFileList files;
  files.push_back(Counted("/src/main.c", 3, 20));
  const std::vector<CRunSource> sources = {{CRunSource::Side::Only, archive}};
  CReportTable table = CountTable(files);
  table.sources = sources;
  CExcelControl excel;
  const std::string path = m_dir.path() + "/header.xlsx";
  ASSERT_TRUE(excel.Begin(path));
  WriteTableSheets(excel, table);
  ASSERT_TRUE(excel.Save()) << excel.LastError();
  EXPECT_EQ("&L" + ReadWorkbook(path).headers.at(1), PageHeader(sources));
}

TEST(ReportRowsTest, TotalsAddCountedRecordsBeyond32Bits) {
  const auto big = Counted("/a/x.c", 4000000000u, 4000000000u);
  Totals totals;
  totals.Add(*big);
  totals.Add(*big);
  totals.Add(CItemFile("/a/never.c"));
  EXPECT_EQ(totals.files, 3u);
  EXPECT_EQ(totals.counted, 2u);
  const auto columns = CountColumns(totals.counts, totals.size);
  EXPECT_EQ(columns[kColLines - kColLines], 8000000000u);
  EXPECT_EQ(columns[kColEffectiveLines - kColLines], 7999999998u);
  EXPECT_EQ(columns[kColSize - kColLines], 8000000000u);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, sorted.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ReportTest, FailedSaveLosesNothing) {
  CItemFileList files;
  files.push_back(Counted("/a/x.c", 3, 30));
  const std::string existing = m_dir.Write("keep.xlsx", "precious bytes");
  CExcelControl excel;
  ASSERT_TRUE(excel.Begin(existing));
  excel.AddSheet(u"bad[name]");  // the writer refuses it after the temporary file exists
  BuildReport(excel, files);
  EXPECT_FALSE(excel.Save());
  EXPECT_FALSE(excel.LastError().empty());
  EXPECT_EQ(ReadAll(existing), "precious bytes");
  // A folder in the way, and a folder that does not exist.
  ASSERT_EQ(mkdir((m_dir.path() + "/dir.xlsx").c_str(), 0755), 0);
  CExcelControl good;
  EXPECT_FALSE(SaveReport(good, files, m_dir.path() + "/dir.xlsx"));
  EXPECT_FALSE(SaveReport(good, files, m_dir.path() + "/missing/r.xlsx"));
  // Nothing else is left behind in the folder.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(m_dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);
  // A good save replaces the existing file whole.
  EXPECT_TRUE(SaveReport(good, files, existing)) << good.LastError();
  EXPECT_EQ(ReadAll(existing).substr(0, 2), "PK");
}

TEST_F(ReportTest, ReadOnlyFolderFailsCleanly) {
  // Root writes into read-only folders: the test runs again as nobody then.
  if (RerunAsNobody()) return;
  CItemFileList files;
  files.push_back(Counted("/a/x.c", 3, 30));
  const std::string existing = m_dir.Write("ro/keep.xlsx", "precious");
  ASSERT_EQ(chmod((m_dir.path() + "/ro").c_str(), 0555), 0);
  CExcelControl excel;
  EXPECT_FALSE(SaveReport(excel, files, existing));
  EXPECT_EQ(excel.LastError(), existing + ": Permission denied");
  EXPECT_EQ(ReadAll(existing), "precious");
  EXPECT_EQ(Entries(m_dir.path() + "/ro"), std::vector<std::string>{"keep.xlsx"});
}

// Names that a reader would take for escaped characters (_x0041_ is "A")
// come back exactly as they were, as do the control characters the writer
// escapes itself.
TEST_F(ReportTest, NamesThatLookLikeEscapesComeBackAsWritten) {
  const std::string names[] = {"a_x0041_.c", "_x005F_.c", "b_x004a__x0042_.c", "c_X0041_.c",
                               "d_x00_.c",   "e\x01_x0041_.c", "_x0041_"};
  CItemFileList files;
  for (const std::string& name : names) files.push_back(Counted("/dir_x0030_/" + name, 1, 1));
  const Workbook wb = Save(files);
  for (size_t i = 0; i < std::size(names); ++i) {
    const std::string row = std::to_string(i + 2);
    EXPECT_EQ(wb.at("C" + row).value, names[i]);
    EXPECT_EQ(wb.at("B" + row).value, "/dir_x0030_");
  }
  EXPECT_EQ(wb.at("A1").value, "連番");
}

// A text longer than a cell holds is cut after it is escaped: the escaped
// form fits, and the reader gets a prefix of the name, never a split
// character or an escape cut in two (which would show as "_x005F").
TEST_F(ReportTest, LongNamesAreCutAfterEscaping) {
  std::string escapes;  // 21,600 characters that grow to 37,800 when escaped
  while (escapes.size() < 21600) escapes += "/_x0041_";
  std::string wide;  // four-byte characters, a surrogate pair each in UTF-16
  while (wide.size() < 40000) wide += "/\xF0\x9F\x98\x80";
  // The cut falls inside the escape that an underscore of "_x0041_" gets.
  const std::string cutAtEscape = "/" + std::string(32760, 'a') + "_x0041_bbbbbbbbbb";
  const struct {
    const char* what;
    std::string folder;
    size_t shortest;  // of the prefix read back
  } cases[] = {{"escapes", escapes, 18000}, {"four-byte characters", wide, 32760},
               {"escape at the cut", cutAtEscape, 32761}};
  CItemFileList files;
  for (const auto& c : cases) files.push_back(Counted(c.folder + "/f.c", 1, 1));
  const Workbook wb = Save(files);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string shown = wb.at("B" + std::to_string(i + 2)).value;
    EXPECT_GE(shown.size(), cases[i].shortest);
    EXPECT_LT(shown.size(), cases[i].folder.size());
    EXPECT_EQ(cases[i].folder.compare(0, shown.size(), shown), 0) << shown.substr(shown.size() - 20);
  }
  EXPECT_EQ(wb.at("C2").value, "f.c");
}

// Names that are not UTF-8 show their bytes escaped, so two of them that
// differ only in such bytes stay apart in the workbook too.
TEST_F(ReportTest, NamesThatAreNotUtf8ShowTheirBytes) {
  CItemFileList files;
  files.push_back(Counted("/d\xff/\x82\xa0.c", 1, 1));
  files.push_back(Counted("/d\xff/\x82\xa2.c", 1, 1));
  const Workbook wb = Save(files);
  EXPECT_EQ(wb.at("B2").value, "/d\\xff");
  EXPECT_EQ(wb.at("C2").value, "\\x82\\xa0.c");
  EXPECT_EQ(wb.at("C3").value, "\\x82\\xa2.c");
}

// Dates before 1900-03-01 count from 1900-01-01 = 1, as spreadsheets do (they
// hold a 29 February 1900 that never was); what no serial can show stays text.
TEST_F(ReportTest, EarlyDatesFollowTheSpreadsheetCalendar) {
  const struct {
    int y, mo, d, h, mi, s;
    const char* type;
    const char* value;
  } cases[] = {
      {1900, 1, 1, 0, 0, 0, "d", "1900-01-01 00:00:00"},
      {1900, 2, 28, 23, 59, 59, "d", "1900-02-28 23:59:59"},
      {1900, 3, 1, 6, 0, 0, "d", "1900-03-01 06:00:00"},
      {1899, 12, 31, 12, 0, 0, "s", "1899/12/31 12:00:00"},
      {1800, 5, 6, 7, 8, 9, "s", "1800/05/06 07:08:09"},
  };
  CItemFileList files;
  for (const auto& c : cases) {
    files.push_back(Counted("/a/x.c", 1, 1));
    files.back()->m_modifiedTime = DateTimeValue::FromFields(c.y, c.mo, c.d, c.h, c.mi, c.s);
  }
  const Workbook wb = Save(files);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string cell = "L" + std::to_string(i + 2);
    EXPECT_EQ(wb.at(cell).type, cases[i].type) << cases[i].value;
    EXPECT_EQ(wb.at(cell).value, cases[i].value);
  }
}

// The read-back check finds each way a part can be damaged inside a zip that
// is itself whole.
TEST_F(ReportTest, ReadBackFindsDamagedParts) {
  CItemFileList files;
  for (int i = 0; i < 50; ++i) files.push_back(Counted("/a/f" + std::to_string(i) + ".c", 1, 1));
  Save(files);
  const std::string good = m_dir.path() + "/report.xlsx";
  std::string problem;
  EXPECT_TRUE(CheckWorkbookFile(good, problem)) << problem;
  // Rewrites one part of the workbook: cut short, a piece taken out of its
  // middle, emptied.
  const char* rewrite =
      "import sys, zipfile\n"
      "src, dst, name, how = sys.argv[1:5]\n"
      "with zipfile.ZipFile(src) as z, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as out:\n"
      "    for info in z.infolist():\n"
      "        data = z.read(info)\n"
      "        n = len(data)\n"
      "        if info.filename == name:\n"
      "            data = {'cut': data[:n * 2 // 3], 'hole': data[:n // 3] + data[n * 2 // 3:], 'empty': b''}[how]\n"
      "        out.writestr(info, data)\n";
  const std::string script = m_dir.Write("rewrite.py", rewrite);
  const struct {
    const char* part;
    const char* how;
  } damages[] = {{"xl/worksheets/sheet1.xml", "cut"},
                 {"xl/worksheets/sheet1.xml", "hole"},
                 {"[Content_Types].xml", "empty"},
                 {"xl/styles.xml", "cut"}};
  for (const auto& d : damages) {
    const std::string bad = m_dir.path() + "/bad.xlsx";
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + good + "' '" + bad + "' '" + d.part + "' " + d.how;
    ASSERT_EQ(system(command.c_str()), 0);
    EXPECT_FALSE(CheckWorkbookFile(bad, problem)) << d.part << " " << d.how;
    EXPECT_NE(problem.find(d.part), std::string::npos) << problem;
  }
  // A byte changed inside the compressed data, and no zip at all.
  std::string bytes = ReadAll(good);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
  EXPECT_FALSE(CheckWorkbookFile(m_dir.Write("flipped.xlsx", bytes), problem));
  EXPECT_FALSE(CheckWorkbookFile(m_dir.Write("text.xlsx", "precious bytes"), problem));
}

// A full /tmp is never used; a full file system under the target fails the
// save with the system's reason, naming the target, and leaves the old
// workbook and nothing else; with quiet, the writer prints nothing.
TEST_F(ReportTest, FullFileSystemsLoseNothing) {
  CItemFileList files;
  for (int i = 0; i < 3; ++i) files.push_back(Counted("/a/f" + std::to_string(i) + ".c", 1, 1));
  const std::string precious(56 * 1024, 'p');
  ASSERT_EQ(mkdir((m_dir.path() + "/full").c_str(), 0755), 0);
  std::map<std::string, std::string> facts;
  std::string why;
  const bool ran = RunWithOwnMounts(
      [&]() -> std::string {
        // Everything below goes by paths relative to the folder, which stays
        // reachable as the working folder once /tmp is covered.
        if (chdir(m_dir.path().c_str()) != 0) return "chdir=failed\n";
        std::string failed = MountTmpfs("full", 64);
        if (failed.empty()) failed = MountTmpfs("/tmp", 64);
        if (!failed.empty()) return failed;
        {
          std::ofstream filler("/tmp/filler", std::ios::binary);
          const std::string block(4096, 'f');
          for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {}
        }
        std::ostringstream out;
        std::ofstream("full/report.xlsx", std::ios::binary) << precious;
        out << "fits=" << (ReadAll("full/report.xlsx") == precious) << "\n";
        for (bool quiet : {true, false}) {
          CExcelControl excel;
          excel.SetQuiet(quiet);
          bool saved = true;
          const std::string printed =
              CaptureStderr("stderr.txt", [&] { saved = SaveReport(excel, files, "full/report.xlsx"); });
          const std::string key = quiet ? "quiet." : "loud.";
          out << key << "saved=" << saved << "\n" << key << "reason=" << excel.LastError() << "\n"
              << key << "printed=" << !printed.empty() << "\n"
              << key << "intact=" << (ReadAll("full/report.xlsx") == precious) << "\n"
              << key << "entries=" << Entries("full").size() << "\n";
        }
        std::ofstream("report.xlsx") << "old";
        CExcelControl excel;
        out << "roomy.saved=" << SaveReport(excel, files, "report.xlsx") << "\n"
            << "roomy.c3=" << ReadWorkbook("report.xlsx").at("C3").value << "\n";
        return out.str();
      },
      facts, why);
  if (!ran) GTEST_SKIP() << why;
  EXPECT_EQ(facts["fits"], "1");
  for (const std::string key : {"quiet.", "loud."}) {
    EXPECT_EQ(facts[key + "saved"], "0");
    EXPECT_EQ(facts[key + "reason"], "full/report.xlsx: No space left on device");
    EXPECT_EQ(facts[key + "intact"], "1");
    EXPECT_EQ(facts[key + "entries"], "1");  // no temporary file left
  }
  EXPECT_EQ(facts["quiet.printed"], "0");
  // Without quiet, the writer library may say something of its own or not,
  // depending on where the room ran out; quiet keeps it off either way.
  EXPECT_EQ(facts["roomy.saved"], "1");
  EXPECT_EQ(facts["roomy.c3"], "f1.c");
}

// A cancel, set before the save or while it writes, fails the save and
// leaves the old file and nothing else.
TEST_F(ReportTest, CancelledSaveLeavesTheOldFile) {
  CItemFileList files;
  for (int i = 0; i < 50000; ++i) files.push_back(Counted("/a/f" + std::to_string(i) + ".c", 1, 1));
  CExcelControl excel;
  const std::string existing = m_dir.Write("keep.xlsx", "precious bytes");
  for (bool whileWriting : {false, true}) {
    std::atomic<bool> cancel{!whileWriting};
    std::atomic<bool> done{false};
    excel.SetCancelFlag(&cancel);
    // Cancels as soon as the temporary file shows.
    std::thread watcher([&] {
      while (whileWriting && !done && Entries(m_dir.path()).size() < 2) std::this_thread::yield();
      cancel = true;
    });
    EXPECT_FALSE(SaveReport(excel, files, existing));
    done = true;
    watcher.join();
    EXPECT_EQ(excel.LastError(), existing + ": the save was cancelled");
    EXPECT_EQ(ReadAll(existing), "precious bytes");
    EXPECT_EQ(Entries(m_dir.path()), std::vector<std::string>{"keep.xlsx"});
  }
}

// A name as long as the file system allows still saves: the temporary name
// does not grow with it.
TEST_F(ReportTest, NamesUpToTheFileSystemLimitSave) {
  CItemFileList files;
  files.push_back(Counted("/a/x.c", 3, 30));
  CExcelControl excel;
  for (size_t length : {248u, 255u}) {
    const std::string path = m_dir.path() + "/" + std::string(length - 5, 'n') + ".xlsx";
    EXPECT_TRUE(SaveReport(excel, files, path)) << length << ": " << excel.LastError();
    EXPECT_EQ(ReadAll(path).substr(0, 2), "PK");
  }
  EXPECT_EQ(Entries(m_dir.path()).size(), 2u);
}

// Saving to a symbolic link replaces the file the chain of links ends at,
// through a temporary file beside that file, and keeps every link.
TEST_F(ReportTest, LinksStayAndTheFileTheyLeadToIsReplaced) {
  CItemFileList files;
  files.push_back(Counted("/a/x.c", 3, 30));
  ASSERT_EQ(mkdir((m_dir.path() + "/sub").c_str(), 0755), 0);
  m_dir.Write("real/old.xlsx", "old");
  ASSERT_EQ(chmod((m_dir.path() + "/real/old.xlsx").c_str(), 0640), 0);
  const mode_t mask = umask(0);
  umask(mask);
  const struct {
    const char* link;
    std::vector<std::pair<std::string, std::string>> links;  // (link, what it holds)
    const char* target;
    mode_t mode;
  } cases[] = {
      {"chain.xlsx", {{"chain.xlsx", "sub/mid.xlsx"}, {"sub/mid.xlsx", "../real/old.xlsx"}}, "real/old.xlsx", 0640},
      {"abs.xlsx", {{"abs.xlsx", m_dir.path() + "/real/old.xlsx"}}, "real/old.xlsx", 0640},
      {"dangling.xlsx", {{"dangling.xlsx", "real/new.xlsx"}}, "real/new.xlsx", static_cast<mode_t>(0666 & ~mask)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    for (const auto& [link, to] : c.links) ASSERT_EQ(symlink(to.c_str(), (m_dir.path() + "/" + link).c_str()), 0);
    CExcelControl excel;
    ASSERT_TRUE(SaveReport(excel, files, m_dir.path() + "/" + c.link)) << excel.LastError();
    for (const auto& [link, to] : c.links) {
      char held[4096] = {};
      ASSERT_GT(readlink((m_dir.path() + "/" + link).c_str(), held, sizeof held - 1), 0);
      EXPECT_EQ(held, to);
    }
    const std::string target = m_dir.path() + "/" + c.target;
    EXPECT_EQ(ReadWorkbook(target).at("C2").value, "x.c");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  EXPECT_EQ(Entries(m_dir.path() + "/real"), (std::vector<std::string>{"new.xlsx", "old.xlsx"}));
  EXPECT_EQ(Entries(m_dir.path() + "/sub"), std::vector<std::string>{"mid.xlsx"});
}

// A path ending in "/" names a folder: the save fails and writes no hidden
// ".xlsx" there. A sheet name the writer refuses fails the save before the
// writer can print about it. Either reason names the path asked for.
TEST_F(ReportTest, RefusedTargetsAndSheetNamesSaySoQuietly) {
  CItemFileList files;
  files.push_back(Counted("/a/x.c", 3, 30));
  ASSERT_EQ(mkdir((m_dir.path() + "/sub").c_str(), 0755), 0);
  CExcelControl excel;
  const std::string folder = m_dir.path() + "/sub/";
  EXPECT_FALSE(SaveReport(excel, files, folder));
  EXPECT_EQ(excel.LastError(), folder + ": Is a directory");
  const std::string target = m_dir.path() + "/sub/r.xlsx";
  bool saved = true;
  EXPECT_EQ(CaptureStderr(m_dir.path() + "/stderr.txt",
                          [&] {
                            excel.Begin(target);
                            excel.AddSheet(u"bad[name]");
                            BuildReport(excel, files);
                            saved = excel.Save();
                          }),
            "");
  EXPECT_FALSE(saved);
  EXPECT_EQ(excel.LastError(), target + ": invalid sheet name: bad[name]");
  EXPECT_TRUE(Entries(m_dir.path() + "/sub").empty());
}

// Scripted answers for the report worker's prompts.
class ReportPrompt : public IPrompt {
 public:
  bool AskYesNo(Question, const std::u16string& text, const std::u16string& caption, Icon icon) override {
    questions.push_back(text);
    EXPECT_EQ(caption, u"Velmora");
    EXPECT_EQ(icon, Icon::Question);
    fileExistedWhenAsked = !path.empty() && access(path.c_str(), F_OK) == 0;
    return open;
  }
  std::optional<std::string> AskSaveFile(const std::u16string& f, const std::u16string& ext) override {
    filter = f;
    extension = ext;
    if (onAsk) onAsk();
    if (path.empty()) return std::nullopt;
    return typed.empty() ? path : typed;
  }
  std::string path, typed;
  std::function<void()> onAsk;  // runs on the report thread when asked where to save
  bool open = false;
  bool fileExistedWhenAsked = false;
  std::u16string filter, extension;
  std::vector<std::u16string> questions;
};

class ReportWorkerTest : public ReportTest {
 protected:
  std::vector<uint32_t> Run() {
    m_files.push_back(Counted("/a/x.c", 3, 30));
    m_report.Start(m_files, CMessagePoster(&m_queue, 1), m_prompt);
    m_report.WaitUntilEnded();
    std::vector<uint32_t> numbers;
    for (const auto& m : m_queue.TakeAll()) numbers.push_back(m.message);
    return numbers;
  }
  CItemFileList m_files;
  CMessageQueue m_queue;
  ReportPrompt m_prompt;
  CExcel m_report;
};

TEST_F(ReportWorkerTest, CancelledSaveEndsWithoutAWorkbook) {
  EXPECT_EQ(Run(), (std::vector<uint32_t>{WM_EXCEL_START, WM_EXCEL_END}));
  EXPECT_EQ(m_prompt.filter, u"Excel(*.xlsx)|*.xlsx||");
  EXPECT_EQ(m_prompt.extension, u"xlsx");
  EXPECT_TRUE(m_prompt.questions.empty());
}

TEST_F(ReportWorkerTest, SavedThenAskedThenOpened) {
  std::vector<std::string> opened;
  CShellExecute::SetOpener([&opened](const CShellExecute::Request& r) {
    opened.push_back(r.file);
    EXPECT_TRUE(r.parameters.empty());
    EXPECT_TRUE(r.directory.empty());
    return 0;
  });
  m_prompt.path = m_dir.path() + "/out.xlsx";
  m_prompt.typed = m_dir.path() + "/out";  // typed without an extension
  m_prompt.open = true;
  // One row: its progress is the whole report.
  EXPECT_EQ(Run(), (std::vector<uint32_t>{WM_EXCEL_START, WM_EXCEL_PROGRESS, WM_EXCEL_END}));
  CShellExecute::SetOpener(nullptr);
  ASSERT_EQ(m_prompt.questions.size(), 1u);
  EXPECT_EQ(m_prompt.questions[0], U16("保存したファイルを開きますか？"));
  EXPECT_TRUE(m_prompt.fileExistedWhenAsked);
  EXPECT_EQ(opened, std::vector<std::string>{m_prompt.path});
  EXPECT_EQ(ReadWorkbook(m_prompt.path).at("C2").value, "x.c");
}

TEST_F(ReportWorkerTest, FailedSaveEndsWithFailure) {
  m_prompt.path = m_dir.path() + "/missing/out.xlsx";
  EXPECT_EQ(Run(), (std::vector<uint32_t>{WM_EXCEL_START, WM_EXCEL_FAILED}));
  EXPECT_NE(m_report.FailureReason().find("No such file"), std::string::npos) << m_report.FailureReason();
  EXPECT_TRUE(m_prompt.questions.empty());
}

TEST_F(ReportWorkerTest, FolderTypedWithTrailingSlashFailsWithoutAHiddenFile) {
  ASSERT_EQ(mkdir((m_dir.path() + "/sub").c_str(), 0755), 0);
  m_prompt.path = m_dir.path() + "/sub/";
  EXPECT_EQ(Run(), (std::vector<uint32_t>{WM_EXCEL_START, WM_EXCEL_FAILED}));
  EXPECT_EQ(m_report.FailureReason(), m_prompt.path + ": Is a directory");
  EXPECT_TRUE(Entries(m_dir.path() + "/sub").empty());
}

// A cancel from the owner ends the report as failed, not saved, with the old
// file as it was; the next report is not cancelled.
TEST_F(ReportWorkerTest, CancelledSaveEndsAsFailedAndKeepsTheOldFile) {
  m_prompt.path = m_dir.Write("out.xlsx", "old");
  m_prompt.open = true;
  m_prompt.onAsk = [this] { m_report.CancelSave(); };
  EXPECT_EQ(Run(), (std::vector<uint32_t>{WM_EXCEL_START, WM_EXCEL_FAILED}));
  EXPECT_EQ(m_report.FailureReason(), m_prompt.path + ": the save was cancelled");
  EXPECT_TRUE(m_report.SavedPath().empty());
  EXPECT_TRUE(m_prompt.questions.empty());
  EXPECT_EQ(ReadAll(m_prompt.path), "old");
  EXPECT_EQ(Entries(m_dir.path()), std::vector<std::string>{"out.xlsx"});
  m_prompt.onAsk = nullptr;
  m_prompt.open = false;
  // Two rows now (each Run adds one): 50 %, then 100 %.
  EXPECT_EQ(Run(), (std::vector<uint32_t>{WM_EXCEL_START, WM_EXCEL_PROGRESS, WM_EXCEL_PROGRESS, WM_EXCEL_END}));
  EXPECT_EQ(m_report.SavedPath(), m_prompt.path);
}

// A stop that comes once the path is chosen does not shorten the report:
// it is written whole, and the open question is no longer asked.
TEST_F(ReportWorkerTest, StopAfterThePathIsChosenWritesTheWholeReport) {
  m_prompt.path = m_dir.path() + "/out.xlsx";
  m_prompt.open = true;
  m_prompt.onAsk = [this] { m_report.m_pStopEvent->SetEvent(); };
  m_files.push_back(Counted("/a/y.c", 3, 30));
  m_report.Start(m_files, CMessagePoster(&m_queue, 1), m_prompt);
  m_report.WaitUntilEnded();
  EXPECT_EQ(m_queue.TakeAll().back().message, static_cast<uint32_t>(WM_EXCEL_END));
  EXPECT_TRUE(m_prompt.questions.empty());
  EXPECT_EQ(ReadWorkbook(m_prompt.path).at("C2").value, "y.c");
}

TEST(ShellExecuteTest, FailuresAreRecordedAndTheRestStillRun) {
  std::vector<std::string> ran;
  CShellExecute::SetOpener([&ran](const CShellExecute::Request& r) {
    ran.push_back(r.file);
    return r.file == "bad" ? 2 : 0;
  });
  CShellExecute shell;
  EXPECT_TRUE(shell.Execute());  // an empty list calls nothing
  shell.Add("one");
  shell.Add("bad");
  shell.Add("three");
  EXPECT_FALSE(shell.Execute());
  EXPECT_EQ(ran, (std::vector<std::string>{"one", "bad", "three"}));
  EXPECT_EQ(shell.Requests()[0]->result, 0);
  EXPECT_EQ(shell.Requests()[1]->result, 2);
  EXPECT_EQ(shell.Requests()[2]->result, 0);
  shell.Clear();
  EXPECT_TRUE(shell.Requests().empty());
  EXPECT_TRUE(shell.Execute());
  EXPECT_EQ(ran.size(), 3u);
  CShellExecute::SetOpener(nullptr);
}

TEST(ShellExecuteTest, MissingOpenerIsRecordedNotThrown) {
  // xdg-open started with an argument vector: a name with shell characters is
  // one argument, never a command.
  const char* path = getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  setenv("PATH", "/nonexistent", 1);
  CShellExecute shell;
  shell.Add("/tmp/a; touch /tmp/velmora-should-not-exist");
  EXPECT_FALSE(shell.Execute());
  EXPECT_NE(shell.Requests()[0]->result, 0);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_NE(access("/tmp/velmora-should-not-exist", F_OK), 0);
}

}  // namespace
