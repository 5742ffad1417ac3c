#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliApp.h"
#include "report/ReportLayout.h"
#include "tests/TestSupport.h"

namespace {

struct CliRun {
  int status;
  std::string out, err;
};

CliRun RunCliWith(std::vector<std::string> args, bool interrupted = false) {
  std::ostringstream out, err;
  std::atomic<bool> stop{interrupted};
  const int status = RunCli(args, {out, err, false}, stop);
  return {status, out.str(), err.str()};
}

int CountLines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(CliTest, UsageErrorsAreOneLineAndStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a", "b"},
      {"--lang", "c,pas", "x"},
      {"--lang", "", "x"},
      {"--lang=c,,h", "x"},
      {"--format", "xml", "x"},
      {"--subfolders", "maybe", "x"},
      {"--bogus", "x"},
      {"--lang"},
      {"-o"},
      {"-o", "reports/", "x"},
  };
  for (const auto& args : cases) {
    const CliRun r = RunCliWith(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("velmora-cli: ", 0), 0u) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_EQ(RunCliWith({"--help"}).status, 0);
}

TEST(CliTest, NothingToCountIsStatus1) {
  TempDir dir;
  const std::string file = dir.Write("a.c", "x;\n");
  for (const std::string& folder : {dir.path() + "/missing", file, dir.path()}) {
    const CliRun r = RunCliWith({"--lang", "vb", folder});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "対象ファイルが見つかりませんでした。\n");
  }
}

class CliOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir.Write("a.c", "int a; // x\n\n/* c */\n");
    m_dir.Write("b.vb", std::string("\0\0", 2));
    m_dir.Write("sub/c.sql", "SELECT 1;\n");
  }
  TempDir m_dir;
};

TEST_F(CliOutputTest, JsonListsFilesInFoundOrderWithTotals) {
  const CliRun r = RunCliWith({"--format", "json", m_dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string& j = r.out;
  const std::string d = m_dir.path();
  EXPECT_NE(j.find("{\"index\":1,\"path\":\"" + d + "/a.c\",\"folder\":\"" + d +
                   "\",\"file\":\"a.c\",\"language\":\"C\",\"encoding\":\"SHIFT-JIS\",\"counted\":true,"
                   "\"lines\":3,\"effective_lines\":1,\"effective_chars\":5,\"comment_lines\":1,"
                   "\"blank_lines\":1,\"comment_chars\":11,\"mixed_lines\":1,\"size\":21,"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("{\"index\":2,\"path\":\"" + d + "/b.vb\",\"folder\":\"" + d +
                   "\",\"file\":\"b.vb\",\"language\":\"VB\",\"encoding\":null,\"counted\":false,"
                   "\"lines\":null"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"index\":3,\"path\":\"" + d + "/sub/c.sql\""), std::string::npos);
  EXPECT_NE(j.find("\"totals\":{\"files\":3,\"counted\":2,\"lines\":4,\"effective_lines\":2,"
                   "\"effective_chars\":13,\"comment_lines\":1,\"blank_lines\":1,\"size\":31}}"),
            std::string::npos)
      << j;
  EXPECT_EQ(CountLines(j), 1);
  // With or without the trailing "/", the same search.
  EXPECT_EQ(RunCliWith({"--format", "json", m_dir.path() + "/"}).out.size(), j.size());
}

TEST_F(CliOutputTest, TableHasHeadingsMarksAndTotals) {
  const CliRun r = RunCliWith({"--subfolders", "no", m_dir.path()});
  ASSERT_EQ(r.status, 0);
  std::istringstream lines(r.out);
  std::string heading, a, b, total;
  std::getline(lines, heading);
  std::getline(lines, a);
  std::getline(lines, b);
  std::getline(lines, total);
  EXPECT_EQ(heading.rfind("連番  フォルダー", 0), 0u) << heading;
  EXPECT_NE(heading.find("カウント日時"), std::string::npos);
  EXPECT_NE(b.find("(未カウント)"), std::string::npos) << b;
  EXPECT_EQ(total.rfind("合計", 0), 0u) << total;
  EXPECT_NE(total.find(" 3 "), std::string::npos) << total;
  EXPECT_EQ(CountLines(r.out), 4);  // no sub/c.sql with --subfolders no
}

TEST(CliTest, CsvQuotesAwkwardNames) {
  TempDir dir;
  dir.Write("a,b.c", "x;\n");
  dir.Write("q\"x.c", "x;\n");
  dir.Write("n\nl.c", "x;\n");
  const CliRun r = RunCliWith({"--format", "csv", dir.path()});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("連番,フォルダー,ファイル,文字コード,言語,行数,有効行数,有効文字数,"
                        "コメント行数,空行数,ファイルサイズ,更新日時,カウント日時\r\n", 0),
            0u);
  EXPECT_NE(r.out.find(",\"a,b.c\",SHIFT-JIS,C,1,1,2,0,0,3,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",\"n\nl.c\","), std::string::npos);
  EXPECT_NE(r.out.find(",\"q\"\"x.c\","), std::string::npos);
}

TEST(CliTest, InterruptWritesNothingAndIsStatus130) {
  TempDir dir;
  dir.Write("a.c", "x;\n");
  const CliRun r = RunCliWith({dir.path()}, true);
  EXPECT_EQ(r.status, 130);
  EXPECT_TRUE(r.out.empty());
}

}  // namespace

namespace {

TEST(CliWorkbookTest, WritesTheWorkbookOrFailsWithStatus3) {
  TempDir dir;
  dir.Write("src/a.c", "x;\n");
  const CliRun ok = RunCliWith({"--quiet", "-o", dir.path() + "/report", dir.path() + "/src"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  std::ifstream saved(dir.path() + "/report.xlsx", std::ios::binary);  // ".xlsx" appended
  EXPECT_TRUE(saved.good());
  const CliRun bad = RunCliWith({"-o", dir.path() + "/missing/r.xlsx", dir.path() + "/src"});
  EXPECT_EQ(bad.status, 3);
  EXPECT_EQ(bad.err.rfind("Excelファイル作成に失敗しました: ", 0), 0u) << bad.err;
  EXPECT_EQ(CountLines(bad.err), 1);
}

}  // namespace

namespace {

TEST(CliProgressTest, LongTextsLoseTheirMiddleToFitOneLine) {
  EXPECT_EQ(ElideMiddle(u"short", 10), u"short");
  const std::u16string path = u"/home/user/projects/very/deep/folder/structure/main.c";
  const std::u16string cut = ElideMiddle(path, 30);
  EXPECT_LE(DisplayWidth(cut), 30u);
  EXPECT_EQ(cut.substr(0, 6), u"/home/");
  EXPECT_EQ(cut.substr(cut.size() - 6), u"main.c");
  EXPECT_NE(cut.find(u"..."), std::u16string::npos);
  // Japanese characters take two columns each.
  const std::u16string wide = U16("カウント中 42% /資料/とても/長い/フォルダー/の/中の/ファイル.c");
  EXPECT_LE(DisplayWidth(ElideMiddle(wide, 24)), 24u);
  EXPECT_EQ(ElideMiddle(wide, 24).substr(0, 5), U16("カウント中"));
}

}  // namespace
