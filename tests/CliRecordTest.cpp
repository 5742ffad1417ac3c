// The record of a run in velmora-cli's outputs: JSON "sources" and "run", the
// workbook's sheet "条件" and the printed headers that name the sources,
// checked against what independent tools say of the same sources
// (sha256sum, git rev-parse, Python's json and openpyxl).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/CliSupport.h"
#include "tests/TestSupport.h"
#include "tests/WorkbookDump.h"

namespace {

// What velmora-cli --version says its version is.
std::string Version() {
  const std::string out = RunCliWith({"--version"}).out;  // "velmora-cli 1.0\n"
  return out.substr(12, out.size() - 13);
}

// True for a time as "started" and "ended" give it: ISO 8601 local time
// with the offset ("2026-12-15T23:40:05+09:00").
bool IsIsoTime(const std::string& text) {
  const std::string shape = "0000-00-00T00:00:00+00:00";
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const char c = text[i];
    const bool fits = shape[i] == '0' ? c >= '0' && c <= '9' : shape[i] == '+' ? c == '+' || c == '-' : c == shape[i];
    if (!fits) return false;
  }
  return true;
}

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d.Write("tree/a.c", "int a;\n");
    d.Write("tree/sub/b.h", "int b;\n// c\n");
    Shell("cd '" + d.path() + "' && tar -czf tree.tar.gz -C tree . && cd tree && /usr/bin/python3 -c "
          "'import zipfile; z=zipfile.ZipFile(\"../tree.zip\",\"w\"); z.write(\"a.c\"); z.close()'");
    repo = d.Mkdir("repo");
    d.Write("repo/src/m.c", "int m;\n");
    Shell("cd '" + repo + "' && git init -q && git add -A && git -c user.name=t -c user.email=t@t commit -qm one"
          " && git tag v1");
  }
  // The SHA-256 sha256sum gives of `path`.
  static std::string Sha256(const std::string& path) { return Shell("sha256sum '" + path + "'").substr(0, 64); }

  TempDir d;
  std::string repo;
};

// Each kind of source says what it is, as the tools that made it say; a
// folder's path is made full and plain.
TEST_F(RecordTest, JsonSourcesNameWhatWasCounted) {
  const std::string p = d.path();
  const std::string commit = Shell("git -C '" + repo + "' rev-parse 'v1^{commit}'");
  const struct {
    std::vector<std::string> args;
    std::string sources;  // json.dumps of "sources"
  } cases[] = {
      {{p + "/tree/./"}, R"([{"kind": "folder", "path": ")" + p + R"(/tree"}])"},
      {{p + "/tree.tar.gz"}, R"([{"kind": "archive", "path": ")" + p + R"(/tree.tar.gz", "size": )" +
                                 Shell("stat -c %s '" + p + "/tree.tar.gz'") + R"(, "sha256": ")" +
                                 Sha256(p + "/tree.tar.gz") + R"("}])"},
      {{"--rev", "v1", repo + "/src"}, R"([{"kind": "revision", "path": ")" + repo + R"(/src", "repository": ")" +
                                           repo + R"(", "revision": "v1", "commit": ")" + commit + R"("}])"},
      {{"diff", p + "/tree.zip", p + "/tree"},
       R"([{"side": "old", "kind": "archive", "path": ")" + p + R"(/tree.zip", "size": )" +
           Shell("stat -c %s '" + p + "/tree.zip'") + R"(, "sha256": ")" + Sha256(p + "/tree.zip") +
           R"("}, {"side": "new", "kind": "folder", "path": ")" + p + R"(/tree"}])"},
      {{"diff", "--rev", "v1", repo},
       R"([{"side": "old", "kind": "revision", "path": ")" + repo + R"(", "repository": ")" + repo +
           R"(", "revision": "v1", "commit": ")" + commit + R"("}, {"side": "new", "kind": "folder", "path": ")" +
           repo + R"("}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + (args[0] == "diff" ? 1 : 0), {"--format", "json"});
    const CliRun r = RunCliWith(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FromJson(d, r.out, "d['sources']"), c.sources);
    // The keys there were before come first, as they were.
    EXPECT_EQ(FromJson(d, r.out, "list(d)"), R"(["files", "skipped_folders", "totals", "excluded", "sources", "run", "summary"])");
  }
}

// "run": the version, the times, the languages with their extensions, and
// the subfolder answer (null when no subfolder came up).
TEST_F(RecordTest, JsonRunHoldsTheSettingsThatChangeANumber) {
  const std::string p = d.path();
  const struct {
    std::vector<std::string> args;
    const char* subfolders;
  } cases[] = {
      {{"--subfolders", "yes", p + "/tree"}, "true"},
      {{"--subfolders", "no", p + "/tree"}, "false"},
      {{"--subfolders", "no", p + "/tree/sub"}, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    std::vector<std::string> args = {"--format", "json", "--lang", "h,c"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun r = RunCliWith(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FromJson(d, r.out, "d['run']['subfolders']"), c.subfolders);
    EXPECT_EQ(FromJson(d, r.out, "list(d['run'])"),
              R"(["version", "started", "ended", "languages", "subfolders", "exclude", "generated", "language_definitions", "summary_depth"])");
    EXPECT_EQ(FromJson(d, r.out, "d['run']['language_definitions']"), "null");
    EXPECT_EQ(FromJson(d, r.out, "[(k, '.' + k in v) for k, v in d['run']['languages'].items()]"),
              R"([["c", true], ["h", true]])");
    EXPECT_EQ(FromJson(d, r.out, "d['run']['version']"), "\"" + Version() + "\"");
    const std::string started = FromJson(d, r.out, "d['run']['started']");
    const std::string ended = FromJson(d, r.out, "d['run']['ended']");
    EXPECT_TRUE(IsIsoTime(started.substr(1, started.size() - 2))) << started;
    EXPECT_TRUE(IsIsoTime(ended.substr(1, ended.size() - 2))) << ended;
    EXPECT_LE(started, ended);
  }
  // A table without a record writes the JSON it always did: see
  // OutputTableTest; the CSV stays data only.
  const CliRun csv = RunCliWith({"--format", "csv", p + "/tree"});
  EXPECT_EQ(CountLines(csv.out), 3) << csv.out;  // the headings and two files
}

// The workbook: the last sheet "条件" holds the record as label / value rows
// with the other sheets' print setup, and each table's printed header names
// its sources: the diff sheet OLD and NEW, NEW's count sheet NEW.
TEST_F(RecordTest, WorkbookRecordSheetAndHeaders) {
  const std::string p = d.path();
  d.Write("a&b/x.c", "int x;\n");  // "&" is a header code: it must be doubled
  const std::string book = p + "/diff.xlsx";
  const CliRun r = RunCliWith({"diff", "--quiet", "--lang", "c", "-o", book, p + "/tree.tar.gz", p + "/a&b"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Workbook wb = ReadWorkbook(book);
  ASSERT_EQ(wb.names, (std::vector<std::string>{"差分カウント結果", "カウント結果", "集計", "条件"}));
  const std::string sha = Sha256(p + "/tree.tar.gz");
  const std::string oldLine = "旧: " + p + "/tree.tar.gz (SHA-256 " + sha + ")";
  EXPECT_EQ(wb.headers, (std::map<int, std::string>{{1, oldLine + "\\n新: " + p + "/a&&b"}, {2, "新: " + p + "/a&&b"}}));
  // The summary's chart prints on a page of its own.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(wb.prints[k], PrintReady(k == 2 ? 2 : 1)) << k;
  EXPECT_EQ(wb.freezes[3], "A2");

  const std::vector<std::pair<std::string, std::string>> rows = {
      {"項目", "内容"},
      {"バージョン", Version()},
      {"開始日時", ""},
      {"終了日時", ""},
      {"旧アーカイブ", p + "/tree.tar.gz"},
      {"旧アーカイブのサイズ", Shell("stat -c %s '" + p + "/tree.tar.gz'")},
      {"旧アーカイブのSHA-256", sha},
      {"新フォルダー", p + "/a&b"},
      {"言語", "C (.c"},  // and any other extension of C
      {"サブフォルダー", "検索する"},
      {"除外パターン", "なし"},
      {"生成コード", "カウントする"},
      {"移動の対応付け", "類似度 50 % 以上"},
      {"差分明細", "出力しない"},
      {"変更のないファイル", "表示する"},
      {"言語定義ファイル", "なし"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string row = std::to_string(i + 1);
    EXPECT_EQ(wb.at("4!A" + row).value, rows[i].first) << row;
    EXPECT_EQ(wb.at("4!A" + row).borders, "TLBR") << row;
    if (rows[i].first == "言語") {
      EXPECT_TRUE(wb.at("4!B" + row).value.starts_with(rows[i].second)) << wb.at("4!B" + row).value;
    } else if (rows[i].first.ends_with("日時")) {
      EXPECT_TRUE(IsIsoTime(wb.at("4!B" + row).value)) << wb.at("4!B" + row).value;
    } else {
      EXPECT_EQ(wb.at("4!B" + row).value, rows[i].second) << row;
    }
  }
  EXPECT_EQ(wb.at("4!A" + std::to_string(rows.size() + 1)).type, "none");
  EXPECT_EQ(wb.at("4!B6").type, "n");  // the size is a number, in the count format
  EXPECT_EQ(wb.at("4!B6").format, "#,##0_~");

  // A plain count of a revision: the count sheet names it with its commit.
  const std::string plain = p + "/rev.xlsx";
  ASSERT_EQ(RunCliWith({"--quiet", "-o", plain, "--rev", "v1", repo}).status, 0);
  const Workbook rev = ReadWorkbook(plain);
  ASSERT_EQ(rev.names, (std::vector<std::string>{"カウント結果", "集計", "条件"}));
  const std::string commit = Shell("git -C '" + repo + "' rev-parse 'v1^{commit}'");
  EXPECT_EQ(rev.headers, (std::map<int, std::string>{{1, "対象: " + repo + " @ v1 (" + commit + ")"}}));
  EXPECT_EQ(rev.at("3!A5").value, "対象リポジトリ");
  EXPECT_EQ(rev.at("3!B8").value, commit);
}

}  // namespace
