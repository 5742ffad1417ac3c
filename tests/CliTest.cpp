/*
 * Checks the command line from the outside: exit statuses, messages on standard error, and the
 * text of the table, CSV and JSON. Most tests lay out a small tree in a TempDir, run RunCliWith on
 * it and look for expected fragments in what it captured; the CliOutputTest cases share one tree.
 * The output-failure tests need real descriptors, so they call RunCli on a CFdOutBuf or start the
 * program through a shell. Tests that take permissions away ask RerunAsNobody first and stop there
 * if it returns true.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/CliApp.h"
#include "cli/OutputFormat.h"
#include "platform/FdOutput.h"
#include "report/TextWidth.h"
#include "tests/CliSupport.h"
#include "tests/TestSupport.h"
#include "version/MyInfo.h"

namespace {


// The cases are no folder, two folders, unknown or empty values, an unknown option, options
// without their value, and an output name ending in "/". The folder "x" need not exist: a missing
// folder gives status 1, so status 2 shows that the arguments are judged first.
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
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // "starts with".
    EXPECT_EQ(r.err.rfind("velmora-cli: ", 0), 0u) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_EQ(RunCliWith({"--help"}).status, 0);
}

// --version tells the product version from the version record, as the About box does.
TEST(CliTest, VersionComesFromTheVersionRecord) {
  const std::u16string version = CMyInfo().GetProductVersion();
  // With an empty version the comparison below would accept a program that prints its name and no
  // version.
  ASSERT_FALSE(version.empty());
  const CliRun r = RunCliWith({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "velmora-cli " + DisplayToUtf8(version) + "\n");
  EXPECT_TRUE(r.err.empty());
}

// All three cases end with status 1, so the message alone tells them apart: the one about no
// target files has no program name in front, while the other two name the path at fault.
TEST(CliTest, NothingToCountIsStatus1) {
  TempDir dir;
  const std::string file = dir.Write("a.c", "x;\n");
  const struct {
    std::string folder;
    std::string err;
  } cases[] = {
      // A folder that holds no target file.
      {dir.path(), "対象ファイルが見つかりませんでした。\n"},
      // A folder that is not there, or a file that is no archive, is not an empty one.
      {dir.path() + "/missing", "velmora-cli: " + dir.path() + "/missing: フォルダーがありません\n"},
      {file, "velmora-cli: " + file + ": フォルダーでも読めるアーカイブでもありません\n"},
  };
  for (const auto& c : cases) {
    // Asking for VB alone makes a.c no target, so the first folder does hold a file and still has
    // nothing to count.
    const CliRun r = RunCliWith({"--lang", "vb", c.folder});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(CliTest, UnreadableFolderIsAnErrorOfItsOwn) {
  // Permission bits do not hold root back, so the chmod below would prove nothing when run as
  // root.
  if (RerunAsNobody()) return;
  TempDir dir;
  dir.Write("shut/a.c", "x;\n");
  ASSERT_EQ(chmod((dir.path() + "/shut").c_str(), 0), 0);
  const CliRun r = RunCliWith({"--quiet", dir.path() + "/shut"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "velmora-cli: " + dir.path() + "/shut: アクセス権がありません\n");
}

// An unreadable folder below the one asked for is left out and reported, and the run still ends
// with status 0. In the test above it is the requested folder itself that cannot be read, which
// gives status 1.
TEST(CliTest, FoldersThatCannotBeReadGoToStandardErrorAndTheJson) {
  if (RerunAsNobody()) return;
  TempDir dir;
  dir.Write("a.c", "x;\n");
  dir.Write("b/shut/b.c", "x;\n");
  // The quote in this name must come out as it is on standard error but as \" in the JSON.
  dir.Write("c\"q/c.c", "x;\n");
  ASSERT_EQ(chmod((dir.path() + "/b/shut").c_str(), 0), 0);
  ASSERT_EQ(chmod((dir.path() + "/c\"q").c_str(), 0), 0);
  const std::string lines = "velmora-cli: " + dir.path() + "/b/shut: アクセス権がありません\n" +
                            "velmora-cli: " + dir.path() + "/c\"q: アクセス権がありません\n";
  // The fragment runs from the bracket that closes the list before it up to "totals", so it
  // matches just when these two folders, in this order, make up the whole list.
  const std::string list = "],\"skipped_folders\":[{\"path\":\"" + dir.path() +
                           "/b/shut\",\"reason\":\"アクセス権がありません\"},{\"path\":\"" +
                           dir.path() + "/c\\\"q\",\"reason\":\"アクセス権がありません\"}],\"totals\":";
  for (const char* format : {"table", "json", "csv"}) {
    SCOPED_TRACE(format);
    const CliRun r = RunCliWith({"--format", format, dir.path()});
    EXPECT_EQ(r.status, 0);  // the job goes on and is done
    EXPECT_EQ(r.err, lines);
    // Only the JSON lists them on standard output.
    EXPECT_EQ(r.out.find("/b/shut") != std::string::npos, std::string(format) == "json") << r.out;
    if (std::string(format) == "json") {
      EXPECT_NE(r.out.find(list), std::string::npos) << r.out;
    }
  }
  // --quiet hides progress, never the files left out.
  const CliRun quiet = RunCliWith({"--quiet", "--format", "json", dir.path()});
  EXPECT_EQ(quiet.err, lines);
  EXPECT_NE(quiet.out.find(list), std::string::npos);
}

TEST(CliTest, PathsLongerThanTheSystemLimitAreCounted) {
  // 60 folders of 100 characters, one inside the other, a file in each.
  TempDir dir;
  // Each round adds 99 letters and a "/", so the deepest folder lies 6000 bytes below the
  // temporary one, beyond Linux's PATH_MAX of 4096, while each single name stays under the usual
  // limit of 255 bytes.
  std::string relative;
  for (int i = 0; i < 60; ++i) {
    relative += std::string(99, static_cast<char>('a' + i % 26)) + "/";
    dir.Write(relative + "f.c", "x;\n");
  }
  const CliRun r = RunCliWith({"--format", "json", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"skipped_folders\":[],\"totals\":{\"files\":60,\"counted\":60,"),
            std::string::npos);
  EXPECT_EQ(r.out.find("\"counted\":false"), std::string::npos);
}

// One tree with a file of each kind the formats must show: a.c has code, comments and a blank
// line, b.vb cannot be counted, and sub/c.sql is found only when subfolders are searched.
class CliOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir.Write("a.c", "int a; // x\n\n/* c */\n");
    // The explicit length matters: built from the literal alone, the string would end at the first
    // NUL and the file would be empty, and an empty file is counted.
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
                   "\"reason\":null,\"lines\":3,\"effective_lines\":1,\"effective_chars\":5,"
                   "\"comment_lines\":1,"
                   "\"blank_lines\":1,\"comment_chars\":11,\"mixed_lines\":1,\"size\":21,"),
            std::string::npos)
      << j;
  // A file that is not counted keeps its number in the list, but its encoding and lines are null
  // rather than empty or 0, so it cannot be taken for an empty file.
  EXPECT_NE(j.find("{\"index\":2,\"path\":\"" + d + "/b.vb\",\"folder\":\"" + d +
                   "\",\"file\":\"b.vb\",\"language\":\"VB\",\"encoding\":null,\"counted\":false,"
                   "\"reason\":\"テキストではないバイトを含みます\",\"lines\":null"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"index\":3,\"path\":\"" + d + "/sub/c.sql\""), std::string::npos);
  // b.vb is among the 3 files but adds nothing else: lines are 3 + 1, effective characters 5 + 8
  // ("SELECT1;"), and the size is 21 + 10 without its 2 bytes.
  EXPECT_NE(j.find("],\"skipped_folders\":[],\"totals\":{\"files\":3,\"counted\":2,\"lines\":4,\"effective_lines\":2,"
                   "\"effective_chars\":13,\"comment_lines\":1,\"blank_lines\":1,\"size\":31,"
                   "\"excluded_files\":0,\"excluded_folders\":0},\"excluded\":[],\"sources\":["),
            std::string::npos)
      << j;
  EXPECT_EQ(CountLines(j), 1);
  // With or without the trailing "/", the same search.
  EXPECT_EQ(RunCliWith({"--format", "json", m_dir.path() + "/"}).out.size(), j.size());
}

TEST_F(CliOutputTest, TableHasHeadingsMarksAndTotals) {
  // No --format is given, so this also pins the table as the default.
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
  EXPECT_NE(b.find("(未カウント: テキストではないバイトを含みます)"), std::string::npos) << b;
  EXPECT_EQ(total.rfind("合計", 0), 0u) << total;
  // The 3 is the line count of a.c alone, as b.vb is not counted and sub is not searched.
  EXPECT_NE(total.find(" 3 "), std::string::npos) << total;
  // The table ends at the first blank line, and the + 1 keeps the line feed of its last row.
  // Without a blank line, npos + 1 wraps to 0 and the count is 0, so the check fails instead of
  // passing by chance.
  EXPECT_EQ(CountLines(r.out.substr(0, r.out.find("\n\n") + 1)), 4);  // no sub/c.sql with --subfolders no
}

TEST_F(CliOutputTest, CsvMarksFilesNotCountedWithTheReason) {
  const CliRun r = RunCliWith({"--format", "csv", m_dir.path()});
  ASSERT_EQ(r.status, 0);
  // The reason takes the place of the encoding, and the fields after the language stay empty up to
  // the line end, so the row keeps as many columns as the heading.
  EXPECT_NE(r.out.find("\r\n2," + m_dir.path() +
                       ",b.vb,(未カウント: テキストではないバイトを含みます),VB,,,,,,,,\r\n"),
            std::string::npos)
      << r.out;
}

TEST(CliTest, CsvQuotesAwkwardNames) {
  TempDir dir;
  dir.Write("a,b.c", "x;\n");
  dir.Write("q\"x.c", "x;\n");
  dir.Write("n\nl.c", "x;\n");
  const CliRun r = RunCliWith({"--format", "csv", dir.path()});
  ASSERT_EQ(r.status, 0);
  // Matching at position 0 also means that nothing, not even a byte order mark, comes before the
  // heading.
  EXPECT_EQ(r.out.rfind("連番,フォルダー,ファイル,文字コード,言語,行数,有効行数,有効文字数,"
                        "コメント行数,空行数,ファイルサイズ,更新日時,カウント日時\r\n", 0),
            0u);
  // After the quoted name come 1 line, 1 effective line, 2 effective characters ("x;"), no comment
  // or blank lines, and 3 bytes with the line feed.
  EXPECT_NE(r.out.find(",\"a,b.c\",SHIFT-JIS,C,1,1,2,0,0,3,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",\"n\nl.c\","), std::string::npos);
  // A quote inside a quoted field is doubled, whereas the line feed above stays a real one between
  // the quotes.
  EXPECT_NE(r.out.find(",\"q\"\"x.c\","), std::string::npos);
}

// A name a spreadsheet would take for a formula gets a leading apostrophe in
// the CSV, so that it is shown as text; the JSON keeps it exactly.
TEST(CliTest, CsvKeepsFormulaLikeNamesText) {
  TempDir dir;
  // The carriage return needs both treatments, so its apostrophe stands inside the quotes. The
  // last name shows that "=" matters at the start of a name, not further in.
  const struct {
    const char* name;
    const char* csv;
    const char* json;
  } cases[] = {{"=HYPERLINK(1).c", ",'=HYPERLINK(1).c,", "=HYPERLINK(1).c"},
               {"+a.c", ",'+a.c,", "+a.c"},
               {"-b.c", ",'-b.c,", "-b.c"},
               {"@c.c", ",'@c.c,", "@c.c"},
               {"\td.c", ",'\td.c,", "\\td.c"},
               {"\re.c", ",\"'\re.c\",", "\\re.c"},
               {"f=g.c", ",f=g.c,", "f=g.c"}};
  for (const auto& c : cases) dir.Write(c.name, "x;\n");
  const CliRun csv = RunCliWith({"--format", "csv", dir.path()});
  const CliRun json = RunCliWith({"--format", "json", dir.path()});
  ASSERT_EQ(csv.status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(csv.out.find(c.csv), std::string::npos) << csv.out;
    EXPECT_NE(json.out.find("\"file\":\"" + std::string(c.json) + "\""), std::string::npos) << json.out;
  }
}

// Two names that differ only in bytes that are not UTF-8 ("あ" and "い" in
// Shift_JIS) stay apart: the table and the CSV show those bytes escaped, the
// JSON too, with the exact bytes of the path beside its text.
TEST(CliTest, NamesThatAreNotUtf8ShowTheirBytes) {
  TempDir dir;
  dir.Write("\x82\xa0.c", "x;\n");
  dir.Write("\x82\xa2.c", "x;\n");
  dir.Write("ok.c", "x;\n");
  const CliRun table = RunCliWith({dir.path()});
  const CliRun csv = RunCliWith({"--format", "csv", dir.path()});
  const CliRun json = RunCliWith({"--format", "json", dir.path()});
  ASSERT_EQ(table.status, 0);
  for (const std::string name : {"\\x82\\xa0.c", "\\x82\\xa2.c"}) {
    EXPECT_NE(table.out.find("  " + name + "  "), std::string::npos) << table.out;
    EXPECT_NE(csv.out.find("," + name + ","), std::string::npos) << csv.out;
  }
  // path_bytes is the whole path in lower-case hexadecimal. After the folder comes 2f for "/",
  // then 82a0 for the two bytes of the name, and 2e63 for ".c".
  std::string hex;
  for (unsigned char c : dir.path()) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 0xF];
  EXPECT_NE(json.out.find("\"path_bytes\":\"" + hex + "2f82a02e63\",\"folder\":"), std::string::npos) << json.out;
  // JSON escapes the backslash of the shown name once more, so \x82 in the table reads \\x82 here.
  EXPECT_NE(json.out.find("\"file\":\"\\\\x82\\\\xa2.c\""), std::string::npos) << json.out;
  // A name that is UTF-8 has no bytes beside it.
  EXPECT_NE(json.out.find("\"path\":\"" + dir.path() + "/ok.c\",\"folder\":"), std::string::npos);
  EXPECT_EQ(json.out.find("\xef\xbf\xbd"), std::string::npos) << "no U+FFFD";
}

// The stop flag is set before the run begins, so even a folder with a file to count must give no
// output. Status 130 follows the shell's custom of 128 plus the signal number, 2 for SIGINT.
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
  // The source folder is the one that just worked, so the missing target folder must be what
  // fails; the run does not create it.
  const CliRun bad = RunCliWith({"-o", dir.path() + "/missing/r.xlsx", dir.path() + "/src"});
  EXPECT_EQ(bad.status, 3);
  EXPECT_EQ(bad.err.rfind("Excelファイル作成に失敗しました: ", 0), 0u) << bad.err;
  EXPECT_EQ(CountLines(bad.err), 1);
}

}  // namespace

namespace {

TEST(CliProgressTest, LongTextsLoseTheirMiddleToFitOneLine) {
  // A text that already fits comes back unchanged, with no ellipsis.
  EXPECT_EQ(ElideMiddle(u"short", 10), u"short");
  const std::u16string path = u"/home/user/projects/very/deep/folder/structure/main.c";
  const std::u16string cut = ElideMiddle(path, 30);
  EXPECT_LE(DisplayWidth(cut), 30u);
  EXPECT_EQ(cut.substr(0, 6), u"/home/");
  EXPECT_EQ(cut.substr(cut.size() - 6), u"main.c");
  EXPECT_NE(cut.find(u"\u2026"), std::u16string::npos);
  // Japanese characters take two columns each.
  const std::u16string wide = U16("カウント中 42% /資料/とても/長い/フォルダー/の/中の/ファイル.c");
  EXPECT_LE(DisplayWidth(ElideMiddle(wide, 24)), 24u);
  // These five characters are five UTF-16 units but ten columns, so the start survives within a
  // limit of 24.
  EXPECT_EQ(ElideMiddle(wide, 24).substr(0, 5), U16("カウント中"));
  // A character beyond U+FFFF (two UTF-16 units) is kept or cut whole.
  const std::u16string astral = u"/\U00020000\U00020001\U00020002\U00020003\U00020004/a.c";
  // Going through the widths one column at a time moves the cut along the text, so that a cut in
  // the middle of a surrogate pair would show up at some width.
  for (size_t width = 1; width < DisplayWidth(astral); ++width) {
    const std::u16string shown = ElideMiddle(astral, width);
    EXPECT_LE(DisplayWidth(shown), width);
    for (size_t i = 0; i < shown.size(); ++i) {
      // Lead units run from D800 to DBFF and trail units from DC00 to DFFF. A lead must have a
      // trail right after it and a trail a lead right before it; one at the edge of the text has
      // lost its other half.
      const bool lead = shown[i] >= 0xD800 && shown[i] < 0xDC00;
      const bool trail = shown[i] >= 0xDC00 && shown[i] < 0xE000;
      EXPECT_FALSE(lead && (i + 1 == shown.size() || shown[i + 1] < 0xDC00 || shown[i + 1] >= 0xE000)) << width;
      EXPECT_FALSE(trail && (i == 0 || shown[i - 1] < 0xD800 || shown[i - 1] >= 0xDC00)) << width;
    }
  }
}

}  // namespace

namespace {

// Standard output that cannot be written: a full device, a closed descriptor.
TEST(CliOutputFailureTest, EveryFormatReportsTheWriteErrorWithStatus4) {
  TempDir dir;
  // Three hundred rows make a long output, while --help is short, so the error must be noticed
  // however much is written.
  for (int i = 0; i < 300; ++i) dir.Write("f" + std::to_string(i) + ".c", "x;\n");
  struct Case {
    std::vector<std::string> args;
    const char* device;  // nullptr: a descriptor that is not open
    const char* reason;
  };
  const std::vector<Case> cases = {
      {{"--format", "json", dir.path()}, "/dev/full", "No space left on device"},
      {{"--format", "csv", dir.path()}, "/dev/full", "No space left on device"},
      {{dir.path()}, "/dev/full", "No space left on device"},
      {{"--help"}, "/dev/full", "No space left on device"},
      {{"--format", "json", dir.path()}, nullptr, "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    // /dev/full opens normally and then refuses each write with ENOSPC; descriptor -1 makes the
    // write fail with EBADF.
    const int fd = c.device != nullptr ? open(c.device, O_WRONLY | O_CLOEXEC) : -1;
    CFdOutBuf buf(fd);
    std::ostream out(&buf);
    std::ostringstream err;
    std::atomic<bool> stop{false};
    // A stream remembers that it failed but not why, so the callback lets RunCli ask the buffer
    // for the error. The status is taken before Close, so RunCli has to notice the failure itself.
    const int status = RunCli(c.args, {out, err, false, [&] { return buf.Error(); }}, stop);
    buf.Close();
    EXPECT_EQ(status, kExitOutputFailed) << c.args[0];
    EXPECT_EQ(err.str(), std::string("velmora-cli: standard output: ") + c.reason + "\n");
  }
}

// The program itself: a closed standard output is an error, never a success,
// and never hands descriptor 1 to a file the run opens.
TEST(CliOutputFailureTest, ProgramWithClosedOrFullStandardOutputExits4) {
  TempDir dir;
  dir.Write("a.c", "x;\n");
  const std::string cli = VELMORA_CLI_PATH;
  const std::string report = dir.path() + "/r.xlsx";
  // ">&-" starts the program with descriptor 1 closed. An open takes the lowest free number, so
  // the workbook of the last case could become descriptor 1 and receive the JSON.
  const struct {
    std::string redirect;
    int status;
  } cases[] = {
      {">&-", 4}, {">/dev/full", 4}, {">/dev/null", 0}, {">&- -o '" + report + "'", 4},
  };
  for (const auto& c : cases) {
    const std::string command = "'" + cli + "' --format json '" + dir.path() + "' " + c.redirect +
                                " 2>/dev/null";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, and the exit code can be read from it only if the shell
    // ended normally.
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << command;
  }
  // The workbook written with standard output closed is whole, not mixed with JSON.
  std::ifstream saved(report, std::ios::binary);
  // A workbook is a ZIP archive, which starts with "PK". If the file is missing, the two NULs stay
  // and the comparison fails.
  std::string head(2, '\0');
  saved.read(head.data(), 2);
  EXPECT_EQ(head, "PK");
}

TEST(CliTableTest, ControlCharactersInNamesAreShownEscaped) {
  TempDir dir;
  // ESC ] 0 ; up to BEL is the sequence that sets a terminal's window title, so printing this name
  // raw would act on the terminal.
  dir.Write("a\x1b]0;title\x07.c", "x;\n");
  dir.Write("n\nl.c", "x;\n");
  dir.Write("t\tx\x7f.c", "x;\n");
  const CliRun r = RunCliWith({dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_EQ(r.out.find('\t'), std::string::npos);
  EXPECT_NE(r.out.find("a\\x1b]0;title\\x07.c"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("n\\nl.c"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("t\\tx\\x7f.c"), std::string::npos) << r.out;
  // A line feed printed raw from the second name would make this 6.
  EXPECT_EQ(CountLines(r.out.substr(0, r.out.find("\n\n") + 1)), 5);  // heading, three files, totals
  // U+0085 is a control character above ASCII and is escaped too, while the accented and the
  // Japanese letter pass unchanged.
  EXPECT_EQ(TerminalSafe(u"\u0085\u00e9\u3042"), u"\\x85\u00e9\u3042");
}

}  // namespace
