// velmora-cli diff --details: which lines each modified file's steps were
// counted on, in the JSON, the table, the Markdown and the workbook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "job/DiffCountWorker.h"
#include "job/Excel.h"
#include "tests/CliSupport.h"
#include "tests/DetailsPair.h"
#include "tests/TestSupport.h"
#include "tests/WorkbookDump.h"

namespace {

// OLD and NEW: x.c modified (a comment reworded, a block comment grown by a
// line, a blank added: none of them steps; a line whose code and comment
// changed; a line deleted; a line added), m.c moved to sub/m2.c and one of
// its lines changed, same.c unchanged, new.c added.
class DetailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d.Write("old/x.c", kDetailsOld);
    d.Write("new/x.c", kDetailsNew);
    d.Write("old/m.c", "int m1;\nint m2;\nint m3;\nint m4;\n");
    d.Write("new/sub/m2.c", "int m1;\nint m2;\nint m3;\nint m5;\n");
    d.Write("old/same.c", "int s;\n");
    d.Write("new/same.c", "int s;\n");
    d.Write("new/new.c", "int n;\n");
  }
  CliRun Diff(std::vector<std::string> options) {
    std::vector<std::string> args = {"diff", "-q"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(d.path() + "/old");
    args.push_back(d.path() + "/new");
    return RunCliWith(args);
  }
  TempDir d;
};

// The JSON: "hunks" on the modified and moved-and-modified rows only, each
// hunk's spans in physical lines, its steps and its lines; the lines add up
// to the row's steps; the record says details were on.
TEST_F(DetailsTest, JsonHunks) {
  const CliRun r = Diff({"--details", "--format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FromJson(d, r.out, "[(f['path'], 'hunks' in f) for f in d['files']]"),
            R"([["new.c", false], ["same.c", false], ["sub/m2.c", true], ["x.c", true]])");
  EXPECT_EQ(FromJson(d, r.out,
                     "[[h['old_start'], h['old_lines'], h['new_start'], h['new_lines'], h['steps'],"
                     " [[l['kind'], l['old_line'], l['new_line'], l['old_text'], l['new_text']] for l in h['lines']]]"
                     " for h in d['files'][3]['hunks']]"),
            R"([[4, 1, 6, 1, {"added": 0, "changed": 1, "deleted": 0},)"
            R"( [["changed", 4, 6, "int b = 1;      // 4 old note", "int b = 2;      // 6 new note"]]],)"
            R"( [6, 1, 7, 0, {"added": 0, "changed": 0, "deleted": 1}, [["deleted", 6, null, "int d;", null]]],)"
            R"( [7, 0, 9, 1, {"added": 1, "changed": 0, "deleted": 0}, [["added", null, 9, null, "int f;"]]]])");
  EXPECT_EQ(FromJson(d, r.out,
                     "[f['hunks'][0]['lines'] for f in d['files'] if f['status'] == 'moved_modified']"),
            R"([[{"kind": "changed", "old_line": 4, "new_line": 4, "old_text": "int m4;", "new_text": "int m5;"}]])");
  EXPECT_EQ(FromJson(d, r.out,
                     "all(f['steps'] == {k: sum(1 for h in f['hunks'] for l in h['lines'] if l['kind'] == k)"
                     " for k in ('added', 'changed', 'deleted')} for f in d['files'] if 'hunks' in f)"),
            "true");
  EXPECT_EQ(FromJson(d, r.out, "d['run']['details']"), "true");

  const CliRun plain = Diff({"--format", "json"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(FromJson(d, plain.out, "[any('hunks' in f for f in d['files']), d['run']['details']]"), "[false, false]");
  // With the unchanged rows left out, each row shown keeps its own hunks.
  const CliRun changed = Diff({"--details", "--changed-only", "--format", "json"});
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(FromJson(d, changed.out, "[(f['path'], [h['new_start'] for h in f.get('hunks', [])]) for f in d['files']]"),
            R"([["new.c", []], ["sub/m2.c", [4]], ["x.c", [6, 7, 9]]])");
  // A count has no details to give.
  const CliRun count = RunCliWith({"--details", d.path() + "/new"});
  EXPECT_EQ(count.status, 2);
  EXPECT_EQ(CountLines(count.err), 1) << count.err;
}

// The table's listing after the rows and the Markdown's fenced blocks: each
// file's heading, each hunk's "@@" line and steps, then its lines marked with
// their numbers.
TEST_F(DetailsTest, ListingInTableAndMarkdown) {
  const std::string listing =
      "差分明細\n"
      "\n"
      "sub/m2.c (移動・変更) ← m.c\n"
      "@@ -4,1 +4,1 @@ 追加 0 / 変更 1 / 削除 0\n"
      "~- 4   | int m4;\n"
      "~+   4 | int m5;\n"
      "\n"
      "x.c (変更)\n"
      "@@ -4,1 +6,1 @@ 追加 0 / 変更 1 / 削除 0\n"
      "~- 4   | int b = 1;      // 4 old note\n"
      "~+   6 | int b = 2;      // 6 new note\n"
      "@@ -6,1 +7,0 @@ 追加 0 / 変更 0 / 削除 1\n"
      "-  6   | int d;\n"
      "@@ -7,0 +9,1 @@ 追加 1 / 変更 0 / 削除 0\n"
      "+    9 | int f;\n";
  const CliRun table = Diff({"--details"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("合計"), std::string::npos);
  EXPECT_NE(table.out.find("\n\n" + listing + "\n言語"), std::string::npos) << table.out;
  EXPECT_EQ(Diff({}).out.find("差分明細"), std::string::npos);

  d.Write("new/x.c", "int z; // ``` three\n");
  const CliRun markdown = Diff({"--details", "--format", "markdown"});
  ASSERT_EQ(markdown.status, 0) << markdown.err;
  EXPECT_NE(markdown.out.find("### 差分明細\n\n#### sub/m2.c (移動・変更) ← m.c\n\n```\n@@ -4,1 +4,1 @@"),
            std::string::npos)
      << markdown.out;
  // A fence longer than any run of backticks in the lines it holds.
  EXPECT_NE(markdown.out.find("#### x.c (変更)\n\n````\n@@ -1,7 +1,1 @@ 追加 0 / 変更 1 / 削除 4\n"
                              "~- 1   | int a;          // 1\n~+   1 | int z; // ``` three\n"),
            std::string::npos)
      << markdown.out;
}

// The workbook: the sheet 差分明細 after NEW's count and before the summary,
// one row per step with its file, line numbers, kind and texts, the print
// setup of every sheet, and continuation sheets past the sheet's rows.
TEST_F(DetailsTest, WorkbookSheet) {
  const std::string book = d.path() + "/diff.xlsx";
  ASSERT_EQ(Diff({"--details", "-o", book}).status, 0);
  const Workbook wb = ReadWorkbook(book);
  ASSERT_EQ(wb.names, (std::vector<std::string>{"差分カウント結果", "カウント結果", "差分明細", "集計", "条件"}));
  EXPECT_EQ(wb.prints[2], PrintReady());
  EXPECT_EQ(wb.freezes[2], "A2");
  EXPECT_EQ(wb.headers.at(3), "旧: " + d.path() + "/old\\n新: " + d.path() + "/new");
  const std::vector<std::vector<std::string>> rows = {
      {"ファイル", "旧行", "新行", "種別", "旧テキスト", "新テキスト"},
      {"sub/m2.c", "4", "4", "変更", "int m4;", "int m5;"},
      {"x.c", "4", "6", "変更", "int b = 1;      // 4 old note", "int b = 2;      // 6 new note"},
      {"x.c", "6", "", "削除", "int d;", ""},
      {"x.c", "", "9", "追加", "", "int f;"},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::string cell = "3!" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
      EXPECT_EQ(wb.at(cell).value, rows[r][c]) << cell;
      EXPECT_EQ(wb.at(cell).borders, "TLBR") << cell;
    }
  }
  EXPECT_EQ(wb.at("3!B2").type, "n");
  EXPECT_EQ(wb.at("3!A6").type, "none");  // no totals row
  std::string recorded;  // the record's row of the setting
  for (int row = 2; row < 40; ++row) {
    if (wb.at("5!A" + std::to_string(row)).value == "差分明細") recorded = wb.at("5!B" + std::to_string(row)).value;
  }
  EXPECT_EQ(recorded, "出力する");

  // Three rows a sheet under the heading: the four steps go on to a second sheet.
  CExcel::SetSheetSizeForTesting(4, 0);
  const CliRun small = Diff({"--details", "-o", book});
  CExcel::SetSheetSizeForTesting(0, 0);
  ASSERT_EQ(small.status, 0) << small.err;
  const Workbook cut = ReadWorkbook(book);
  std::vector<std::string> details;
  for (size_t s = 0; s < cut.names.size(); ++s) {
    if (cut.names[s].starts_with("差分明細")) details.push_back(cut.names[s]);
  }
  EXPECT_EQ(details, (std::vector<std::string>{"差分明細", "差分明細 (2)"}));
}

// Files read in pieces (as files above 16 MiB are; here pieces of a few
// bytes) give the same rows and details as read whole, from folders, from
// archives and from revisions of a repository: the texts are read again
// through the source the first pass read.
TEST_F(DetailsTest, PiecesGiveTheSameDetails) {
  Shell("cd '" + d.path() + "' && /usr/bin/python3 -c \"import zipfile, os\n"
        "for side in ('old', 'new'):\n"
        "  with zipfile.ZipFile(side + '.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for top, _, files in os.walk(side):\n"
        "      for f in files: z.write(os.path.join(top, f), os.path.relpath(os.path.join(top, f), side))\n\"");
  const std::string repo = d.path() + "/repo";
  const std::string git =
      "cd '" + repo + "' && GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t git ";
  Shell("mkdir -p '" + repo + "' && cp -r '" + d.path() + "/old/.' '" + repo + "' && " + git +
        "init -q && " + git + "add -A && " + git + "commit -qm one && " + git + "tag v1 && " + git +
        "rm -qr . && cp -r '" + d.path() + "/new/.' '" + repo + "' && " + git + "add -A && " + git +
        "commit -qm two && " + git + "tag v2");
  const std::vector<std::vector<std::string>> sources = {
      {d.path() + "/old", d.path() + "/new"},
      {d.path() + "/old.zip", d.path() + "/new.zip"},
      {"--rev", "v1..v2", repo},
  };
  for (const std::vector<std::string>& source : sources) {
    SCOPED_TRACE(source.back());
    auto run = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"diff", "-q", "--details"});
      args.insert(args.end(), source.begin(), source.end());
      return RunCliWith(args);
    };
    const CliRun json = run({"--format", "json"}), table = run({});
    CDiffCountWorker::SetPieceSizesForTesting(0, 7);
    const CliRun piecesJson = run({"--format", "json"}), piecesTable = run({});
    CDiffCountWorker::SetPieceSizesForTesting(0, 0);
    ASSERT_EQ(piecesJson.status, 0) << piecesJson.err;
    // The rows but the times each side was counted at.
    const std::string rows =
        "[{k: ({kk: vv for kk, vv in v.items() if kk != 'counted_at'} if k in ('old', 'new') and v else v)"
        " for k, v in f.items()} for f in d['files']]";
    EXPECT_EQ(FromJson(d, piecesJson.out, rows), FromJson(d, json.out, rows));
    EXPECT_EQ(FromJson(d, piecesJson.out, "sum(len(f.get('hunks') or []) for f in d['files'])"), "4");
    auto listing = [](const std::string& out) { return out.substr(std::min(out.find("\n差分明細\n"), out.size())); };
    EXPECT_EQ(listing(piecesTable.out), listing(table.out));
    EXPECT_NE(piecesTable.out.find("~+   6 | int b = 2;      // 6 new note\n"), std::string::npos) << piecesTable.out;
  }
}

// The temporary file of the details on a full file system: the run goes
// on, and each modified file shows that its details could not be written,
// not that it could not be read.
TEST_F(DetailsTest, AFullTemporaryFolderSaysSo) {
  const std::string tmp = d.Mkdir("tmp");
  std::map<std::string, std::string> facts;
  std::string why;
  const bool ran = RunWithOwnMounts(
      [&]() -> std::string {
        if (std::string failed = MountTmpfs(tmp, 64); !failed.empty()) return failed;
        {
          std::ofstream filler(tmp + "/filler", std::ios::binary);
          const std::string block(4096, 'f');
          for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {}
        }
        setenv("TMPDIR", tmp.c_str(), 1);
        const CliRun table = Diff({"--details"});
        const CliRun json = Diff({"--details", "--format", "json"});
        // The line under x.c's heading.
        const size_t x = std::min(table.out.find("x.c (変更)\n"), table.out.size()) + std::string("x.c (変更)\n").size();
        std::ostringstream out;
        out << "status=" << table.status << "\n"
            << "x=" << (x >= table.out.size() ? "" : table.out.substr(x, table.out.find('\n', x) - x)) << "\n"
            << "json=" << FromJson(d, json.out, "[f.get('hunks_missing') for f in d['files'] if 'hunks' in f]")
            << "\n";
        return out.str();
      },
      facts, why);
  if (!ran) GTEST_SKIP() << why;
  EXPECT_EQ(facts["status"], "0");
  EXPECT_EQ(facts["x"], "(明細なし: 一時ファイルに書き込めません)");
  EXPECT_EQ(facts["json"], R"(["not_stored", "not_stored"])");
}

}  // namespace
