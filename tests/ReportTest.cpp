#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/ShellExecute.h"
#include "job/Excel.h"
#include "job/JobMessages.h"
#include "report/ExcelControl.h"
#include "report/ReportLayout.h"
#include "tests/TestSupport.h"

namespace {

// What openpyxl, an independent reader, sees in a saved workbook.
struct Workbook {
  struct Cell {
    std::string type, format, borders, value;
  };
  int sheets = 0;
  std::string sheet, freeze, active;
  std::map<std::string, Cell> cells;
  std::map<std::string, std::string> cached;

  const Cell& at(const std::string& name) const {
    static const Cell kNone{"none", "", "", ""};
    const auto it = cells.find(name);
    return it == cells.end() ? kNone : it->second;
  }
};

Workbook ReadWorkbook(const std::string& path) {
  const std::string command =
      "/usr/bin/python3 " VELMORA_TEST_DIR "/dump_xlsx.py '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0) << text;
  Workbook wb;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "sheets") in >> wb.sheets;
    else if (key == "sheet") in >> wb.sheet;
    else if (key == "freeze") in >> wb.freeze;
    else if (key == "active") in >> wb.active;
    else if (key == "cached") {
      std::string name, value;
      in >> name;
      std::getline(in >> std::ws, value);
      wb.cached[name] = value;
    } else if (key == "cell") {
      std::string name;
      Workbook::Cell c;
      in >> name >> c.type >> c.format >> c.borders;
      std::getline(in >> std::ws, c.value);
      wb.cells[name] = c;
    }
  }
  return wb;
}

std::unique_ptr<CItemFile> Counted(const std::string& path, uint32_t lines, uint32_t size) {
  auto item = std::make_unique<CItemFile>(path);
  item->m_encodingName = u"SHIFT-JIS";
  item->m_lineCount = lines;
  item->m_effectiveLines = lines - 1;
  item->m_effectiveChars = lines * 10;
  item->m_commentLines = 1;
  item->m_blankLines = 0;
  item->m_fileSize = size;
  item->m_modifiedTime = DateTimeValue::FromFields(2014, 3, 9, 17, 5, 42);
  item->m_countTime = DateTimeValue::FromFields(2026, 12, 15, 10, 0, 0);
  item->m_isCounted = 1;
  return item;
}

class ReportTest : public LanguageTableTest {
 protected:
  Workbook Save(const CItemFileList& files, int32_t rows = kXlsxRows, int32_t columns = kXlsxColumns) {
    CExcelControl excel(rows, columns);
    EXPECT_TRUE(excel.Start());
    BuildReport(excel, files);
    const std::string path = m_dir.path() + "/report.xlsx";
    EXPECT_TRUE(excel.SaveAs(path)) << excel.LastError();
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

TEST_F(ReportTest, SheetFilledExactlyAndOneRowMore) {
  CItemFileList files;
  files.push_back(Counted("/a/x.c", 3, 30));
  files.push_back(Counted("/a/y.c", 4, 40));
  // Three rows: headings and two files fit, the totals row does not.
  Workbook wb = Save(files, 3, 20);
  EXPECT_EQ(wb.at("A3").value, "2");
  EXPECT_EQ(wb.at("A1").value, "連番");
  EXPECT_EQ(wb.at("F3").format, "#,##0_~");
  EXPECT_EQ(wb.at("A4").type, "none");
  EXPECT_EQ(wb.at("M3").borders, "TLBR");
  // Two rows: nothing of the block is written, only the clipped formats and rules.
  wb = Save(files, 2, 20);
  EXPECT_EQ(wb.at("A1").type, "empty");
  EXPECT_EQ(wb.at("A1").borders, "TLBR");
  EXPECT_EQ(wb.at("F2").type, "empty");
  EXPECT_EQ(wb.at("F2").format, "#,##0_~");
  EXPECT_EQ(wb.at("L2").format, "yyyy/mm/dd~hh:mm:ss");
  EXPECT_EQ(wb.at("A3").type, "none");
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

TEST(ExcelControlTest, RangesAreCutToTheSheet) {
  // Inside lines only where the range asked for has them.
  CExcelControl one(10, 10);
  one.DrawGrid(1, 3);
  EXPECT_EQ(one.CellAt(1, 2)->borders, CExcelControl::kTop | CExcelControl::kBottom |
                                           CExcelControl::kLeft | CExcelControl::kRight);
  CExcelControl column(10, 10);
  column.DrawGrid(3, 1);
  EXPECT_EQ(column.CellAt(2, 1)->borders, CExcelControl::kTop | CExcelControl::kBottom |
                                              CExcelControl::kLeft | CExcelControl::kRight);
  CExcelControl single(10, 10);
  single.DrawGrid(2, 2);
  single.DrawGrid(1, 1);
  CExcelControl cut(2, 2);
  cut.DrawGrid(5, 5);  // inside lines asked for, edges cut at the sheet's end
  EXPECT_EQ(cut.CellAt(2, 2)->borders & CExcelControl::kBottom, CExcelControl::kBottom);
  EXPECT_EQ(cut.CellAt(3, 3), nullptr);

  // The totals formula stops at the last column; below six columns, nothing.
  CExcelControl eight(10, 8);
  eight.PutSumFormula(3, u"=SUM(R2C6:R2C6)");
  EXPECT_NE(eight.CellAt(3, 8), nullptr);
  EXPECT_EQ(eight.TextOf(*eight.CellAt(3, 8)), "=SUM(H2:H2)");
  EXPECT_EQ(eight.CellAt(3, 9), nullptr);
  CExcelControl five(10, 5);
  five.PutSumFormula(3, u"=SUM(R2C6:R2C6)");
  EXPECT_EQ(five.CellAt(3, 5), nullptr);

  // A band past the last column is cut; a one-row sheet gets no band.
  CExcelControl narrow(10, 7);
  narrow.SetBandFormat(3, 6, 6, u"#,##0_ ");
  EXPECT_EQ(narrow.FormatOf(*narrow.CellAt(4, 7)), "#,##0_ ");
  EXPECT_EQ(narrow.CellAt(4, 8), nullptr);
  EXPECT_EQ(narrow.CellAt(5, 6), nullptr);
  CExcelControl flat(1, 20);
  flat.SetBandFormat(3, 6, 6, u"#,##0_ ");
  EXPECT_EQ(flat.CellAt(1, 6), nullptr);
}

TEST(ExcelControlTest, ColumnsFitTheirWidestCellWithJapaneseCountedDouble) {
  CExcelControl excel;
  excel.PutBlock({{CCellValue::MakeText(u"ab"), CCellValue::MakeText(U16("日本語"))},
                  {CCellValue::MakeText(u"abcdef"), CCellValue::MakeNumber(1)}});
  excel.AutoFitColumns();
  EXPECT_GT(excel.ColumnWidths()[0], 6.0);
  EXPECT_GT(excel.ColumnWidths()[1], 6.0);
  EXPECT_LT(excel.ColumnWidths()[0], excel.ColumnWidths()[1] + 0.5);
  EXPECT_EQ(excel.ColumnWidths()[2], 0.0);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ReportTest, FailedSaveLosesNothing) {
  CItemFileList files;
  files.push_back(Counted("/a/x.c", 3, 30));
  const std::string existing = m_dir.Write("keep.xlsx", "precious bytes");
  CExcelControl excel;
  BuildReport(excel, files);
  excel.SetSheetName(u"bad[name]");  // the writer refuses it after the temporary file exists
  EXPECT_FALSE(excel.SaveAs(existing));
  EXPECT_FALSE(excel.LastError().empty());
  EXPECT_EQ(ReadAll(existing), "precious bytes");
  // A folder in the way, and a folder that does not exist.
  ASSERT_EQ(mkdir((m_dir.path() + "/dir.xlsx").c_str(), 0755), 0);
  CExcelControl good;
  BuildReport(good, files);
  EXPECT_FALSE(good.SaveAs(m_dir.path() + "/dir.xlsx"));
  EXPECT_FALSE(good.SaveAs(m_dir.path() + "/missing/r.xlsx"));
  // Nothing else is left behind in the folder.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(m_dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);
  // A good save replaces the existing file whole.
  EXPECT_TRUE(good.SaveAs(existing)) << good.LastError();
  EXPECT_EQ(ReadAll(existing).substr(0, 2), "PK");
}

TEST_F(ReportTest, ReadOnlyFolderFailsCleanly) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  CItemFileList files;
  files.push_back(Counted("/a/x.c", 3, 30));
  const std::string existing = m_dir.Write("ro/keep.xlsx", "precious");
  ASSERT_EQ(chmod((m_dir.path() + "/ro").c_str(), 0555), 0);
  CExcelControl excel;
  BuildReport(excel, files);
  EXPECT_FALSE(excel.SaveAs(existing));
  EXPECT_EQ(ReadAll(existing), "precious");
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
    if (path.empty()) return std::nullopt;
    return typed.empty() ? path : typed;
  }
  std::string path, typed;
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
  EXPECT_EQ(Run(), (std::vector<uint32_t>{WM_EXCEL_START, WM_EXCEL_END}));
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

TEST_F(ReportWorkerTest, StopDoesNotShortenTheReport) {
  m_prompt.path = m_dir.path() + "/out.xlsx";
  m_files.push_back(Counted("/a/y.c", 3, 30));
  m_report.Start(m_files, CMessagePoster(&m_queue, 1), m_prompt);
  m_report.StopAndWait(CWorkerBase::Signal::Stop);
  EXPECT_EQ(m_queue.TakeAll().back().message, static_cast<uint32_t>(WM_EXCEL_END));
  EXPECT_EQ(m_prompt.questions.size(), 1u);
  EXPECT_EQ(access(m_prompt.path.c_str(), F_OK), 0);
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
