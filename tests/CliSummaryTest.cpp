// The summary in velmora-cli's outputs: the workbook's sheet "集計" with its
// chart, the JSON's "summary", --format summary, the totals after --format
// table, and --format markdown; read back with Python's json, openpyxl and
// zipfile.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/CliSupport.h"
#include "tests/TestSupport.h"
#include "tests/WorkbookDump.h"

namespace {

// The references and grouping of the workbook's first chart.
std::string ChartFacts(const TempDir& dir, const std::string& book) {
  const std::string script = dir.Write(
      "chart.py",
      "import re, sys, zipfile\n"
      "x = zipfile.ZipFile(sys.argv[1]).read('xl/charts/chart1.xml').decode()\n"
      "print(re.search(r'<c:barDir val=\"(\\w+)\"/>', x)[1], re.search(r'<c:grouping val=\"(\\w+)\"/>', x)[1],"
      " ' '.join(re.findall(r'<c:f>([^<]*)</c:f>', x)))\n");
  return Shell("/usr/bin/python3 '" + script + "' '" + book + "'");
}

// The charts of the sheet "集計" as a second reader (openpyxl) reads them
// back: each one's kind, grouping, value ranges and anchor row (from 0).
std::string ReadCharts(const TempDir& dir, const std::string& book) {
  const std::string script = dir.Write(
      "charts.py",
      "import sys, openpyxl\n"
      "for c in openpyxl.load_workbook(sys.argv[1])['集計']._charts:\n"
      "    print(c.type, c.grouping, ' '.join(s.val.numRef.f for s in c.series), c.anchor._from.row)\n");
  return Shell("/usr/bin/python3 '" + script + "' '" + book + "'");
}

class SummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two languages in two folders, one deeper folder, a file right under
    // the root, one that cannot be counted and one left out by a pattern.
    d.Write("tree/r.c", "int r;\n");
    d.Write("tree/src/a.c", "int a;\n// c\n\nint b;\n");
    d.Write("tree/src/deep/b.c", "int x;\n");
    d.Write("tree/src/x.gen.c", "int g;\n");
    d.Write("tree/lib/m.py", "x = 1\n# c\n");
    d.Write("tree/lib/bin.py", std::string("\x01\x00\x02", 3));
    tree = d.path() + "/tree";
  }
  CliRun Count(std::vector<std::string> args) {
    args.insert(args.begin(), {"-q", "--lang", "c,python", "--exclude", "*.gen.c"});
    args.push_back(tree);
    return RunCliWith(args);
  }

  TempDir d;
  std::string tree;
};

TEST_F(SummaryTest, JsonSummaryTotalsByLanguageFolderAndEncoding) {
  const CliRun r = Count({"--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FromJson(d, r.out, "d['summary']['files']"),
            R"({"found": 6, "counted": 4, "not_counted": 1, "excluded": 1})");
  // The largest number of effective lines first.
  EXPECT_EQ(FromJson(d, r.out,
                     "[[l['name'], l['files'], l['lines'], l['effective_lines'], l['comment_lines'], l['blank_lines']]"
                     " for l in d['summary']['languages']]"),
            R"([["C", 3, 6, 4, 1, 1], ["Python", 2, 2, 1, 1, 0]])");
  EXPECT_EQ(FromJson(d, r.out, "[[f['name'], f['files'], f['lines']] for f in d['summary']['folders']]"),
            R"([[".", 1, 1], ["lib", 2, 2], ["src", 2, 5]])");
  // A file not counted is in its language and folder with no numbers, and
  // under an encoding of its own.
  EXPECT_EQ(FromJson(d, r.out, "[[e['name'], e['files'], e['lines']] for e in d['summary']['encodings']][-1]"),
            R"x(["(未カウント)", 1, 0])x");
  // Every grouping adds up to the same totals, and to the count's own.
  EXPECT_EQ(FromJson(d, r.out,
                     "[d['summary'][k + '_totals'] == d['summary']['languages_totals'] for k in ('folders', 'encodings')]"
                     " + [d['summary']['languages_totals'][k] == d['totals'][k] for k in ('lines', 'effective_lines',"
                     " 'effective_chars', 'comment_lines', 'blank_lines', 'size')]"),
            "[true, true, true, true, true, true, true, true]");

  const struct {
    const char* depth;
    const char* folders;
  } depths[] = {
      {"0", R"([".", 5])"},
      {"2", R"([".", 1, "lib", 2, "src", 1, "src/deep", 1])"},
  };
  for (const auto& c : depths) {
    const CliRun deeper = Count({"--format", "json", "--summary-depth", c.depth});
    ASSERT_EQ(deeper.status, 0) << deeper.err;
    EXPECT_EQ(FromJson(d, deeper.out, "[x for f in d['summary']['folders'] for x in (f['name'], f['files'])]"), c.folders)
        << c.depth;
    EXPECT_EQ(FromJson(d, deeper.out, "[d['summary']['depth'], d['run']['summary_depth']]"),
              std::string("[") + c.depth + ", " + c.depth + "]");
  }
  for (const char* bad : {"x", "-1", "101"}) {
    const CliRun refused = Count({"--summary-depth", bad});
    EXPECT_EQ(refused.status, 2) << bad;
    EXPECT_NE(refused.err.find("--summary-depth takes a number of folders from 0 to 100"), std::string::npos)
        << refused.err;
  }
}

// The sheet after the exclusions and before the record: the numbers of
// files, each table with its SUM totals and their results, the print setup,
// and a bar chart of the effective lines by language read from the sheet.
TEST_F(SummaryTest, WorkbookSummarySheetOfACount) {
  const std::string book = d.path() + "/count.xlsx";
  ASSERT_EQ(Count({"-o", book}).status, 0);
  const Workbook wb = ReadWorkbook(book);
  ASSERT_EQ(wb.names, (std::vector<std::string>{"カウント結果", "除外ファイル", "集計", "条件"}));
  EXPECT_EQ(wb.prints[2], PrintReady(2));  // the chart on a page of its own
  EXPECT_EQ(wb.pages[2], "1 25");
  const std::vector<std::pair<std::string, std::string>> cells = {
      {"A1", "項目"}, {"B1", "ファイル数"}, {"A2", "見つかったファイル"}, {"B2", "6"}, {"B4", "1"}, {"B5", "1"},
      {"A7", "言語別"}, {"A8", "言語"}, {"D8", "有効行数"}, {"A9", "C"}, {"B9", "3"}, {"C9", "6"}, {"D9", "4"},
      {"A10", "Python"}, {"D10", "1"}, {"A11", "合計"},
      {"A13", "フォルダー別（深さ 1）"}, {"A15", "."}, {"A16", "lib"}, {"A17", "src"}, {"C17", "5"},
      {"A20", "文字コード別"},
  };
  for (const auto& [cell, value] : cells) EXPECT_EQ(wb.at("3!" + cell).value, value) << cell;
  EXPECT_EQ(wb.at("3!C9").type, "n");
  EXPECT_EQ(wb.at("3!C9").format, "#,##0_~");
  EXPECT_EQ(wb.at("3!C9").borders, "TLBR");
  EXPECT_EQ(wb.at("3!A7").borders, "-");  // a title stands outside its table's grid
  EXPECT_EQ(wb.at("3!B11").value, "=SUM(B9:B10)");
  EXPECT_EQ(wb.cached.at("3!B11"), "5");
  EXPECT_EQ(wb.at("3!H18").value, "=SUM(H15:H17)");  // the sizes of the folder table
  EXPECT_EQ(ChartFacts(d, book), "bar clustered '集計'!$A$9:$A$10 '集計'!$D$9:$D$10");
  EXPECT_EQ(ReadCharts(d, book), "bar clustered '集計'!$D$9:$D$10 25");
}

// A comparison's summary: files per status (every status that occurs) and
// steps by language, in the JSON and on the sheet, with stacked bars.
TEST_F(SummaryTest, DiffSummaryByStatusAndSteps) {
  TempDir old;
  old.Write("r.c", "int r;\n");
  old.Write("src/a.c", "int a;\n");  // modified: a step added
  old.Write("gone.c", "int g;\nint h;\n");  // deleted: two steps
  const std::string book = d.path() + "/diff.xlsx";
  // Moves off: gone.c would pair with an added file of like lines.
  const CliRun r = RunCliWith(
      {"diff", "-q", "--moves", "off", "--lang", "c,python", "--format", "json", "-o", book, old.path(), tree});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FromJson(d, r.out, "d['summary']['files']"),
            R"({"files": 7, "added": 4, "deleted": 1, "modified": 1, "unchanged": 1})");
  EXPECT_EQ(FromJson(d, r.out, "[[l['name'], l['files'], l['status'], l['steps']] for l in d['summary']['languages']]"),
            FromJson(d, r.out,
                     "[[n, sum(1 for f in d['files'] if f['language'] == n),"
                     " {s: sum(1 for f in d['files'] if f['language'] == n and f['status'] == s)"
                     " for s in ('added', 'deleted', 'modified', 'unchanged')},"
                     " {k: sum((f['steps'] or {}).get(k, 0) for f in d['files'] if f['language'] == n)"
                     " for k in ('added', 'changed', 'deleted')}] for n in ('C', 'Python')]"));
  EXPECT_EQ(FromJson(d, r.out, "d['summary']['languages_totals']['steps']['deleted']"), "2");

  const Workbook wb = ReadWorkbook(book);
  ASSERT_EQ(wb.names, (std::vector<std::string>{"差分カウント結果", "カウント結果", "集計", "条件"}));
  const std::vector<std::pair<std::string, std::string>> cells = {
      {"A2", "ファイル数"}, {"B2", "7"}, {"A3", "追加ファイル"}, {"B3", "4"},
      {"A9", "言語"}, {"C9", "追加"}, {"F9", "同一"}, {"G9", "追加ステップ"}, {"I9", "削除ステップ"},
      {"A10", "C"}, {"A11", "Python"}, {"C11", "2"}, {"A12", "合計"}, {"I12", "=SUM(I10:I11)"},
  };
  for (const auto& [cell, value] : cells) EXPECT_EQ(wb.at("3!" + cell).value, value) << cell;
  EXPECT_EQ(wb.cached.at("3!I12"), "2");
  EXPECT_EQ(ChartFacts(d, book),
            "bar stacked '集計'!$A$10:$A$11 '集計'!$G$10:$G$11 '集計'!$A$10:$A$11 '集計'!$H$10:$H$11"
            " '集計'!$A$10:$A$11 '集計'!$I$10:$I$11");
  EXPECT_EQ(ReadCharts(d, book), "bar stacked '集計'!$G$10:$G$11 '集計'!$H$10:$H$11 '集計'!$I$10:$I$11 13");
}

// --format summary prints the table by language; --format table ends with
// it; --format markdown prints every table, the file rows with --files
// (names escaped), and the record's line.
TEST_F(SummaryTest, SummaryTableAndMarkdownFormats) {
  const CliRun summary = Count({"--format", "summary"});
  ASSERT_EQ(summary.status, 0) << summary.err;
  const std::vector<std::string> lines = {
      "言語    ファイル数  行数  有効行数",
      "C                3     6         4",
      "Python           2     2         1",
      "合計             5     8         5",
  };
  ASSERT_EQ(CountLines(summary.out), 4) << summary.out;
  size_t at = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(summary.out.substr(at, line.size()), line) << summary.out;
    at = summary.out.find('\n', at) + 1;
  }
  const CliRun table = Count({});
  EXPECT_TRUE(table.out.ends_with("\n\n" + summary.out)) << table.out;

  d.Write("tree/lib/a|b_c.py", "y = 2\n");
  const CliRun md = Count({"--format", "markdown", "--files"});
  ASSERT_EQ(md.status, 0) << md.err;
  for (const std::string& part :
       {std::string("## 集計\n\n| 項目 | ファイル数 |\n| --- | ---: |\n| 見つかったファイル | 7 |\n"),
        std::string("\n### 言語別\n\n| 言語 | ファイル数 | 行数 | 有効行数 |"),
        std::string("| --- | ---: | ---: | ---: |"), std::string("\n| Python | 3 | 3 | 2 |"),
        std::string("\n### フォルダー別（深さ 1）\n"), std::string("\n### カウント結果\n"),
        std::string("| a\\|b\\_c.py |")}) {
    EXPECT_NE(md.out.find(part), std::string::npos) << part << "\n" << md.out;
  }
  const std::string version = RunCliWith({"--version"}).out;  // "velmora-cli 1.0\n"
  EXPECT_TRUE(md.out.ends_with("\n\n" + version.substr(0, version.size() - 1) + " · 対象: " + tree + "\n")) << md.out;
  EXPECT_EQ(Count({"--format", "markdown"}).out.find("### カウント結果"), std::string::npos);
}

}  // namespace
