// velmora-cli diff: two folders compared file by file, through the whole
// job chain, as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliApp.h"
#include "cli/OutputFormat.h"
#include "diff/Diff.h"
#include "report/DiffRows.h"
#include "report/ExcelControl.h"
#include "report/XlsxWriter.h"
#include "search/FolderSearch.h"
#include "tests/CliSupport.h"
#include "tests/TestSupport.h"
#include "tests/WorkbookDump.h"

namespace {

// Answers the subfolder question with yes, and never stops the walk.
class YesHost : public ISearchHost {
 public:
  Signal Poll() override { return Signal::None; }
  bool AskSubfolders() override { return true; }
  void FolderDone() override {}
};

// The "files" of a diff JSON as "path status steps" lines, in their order:
// "a.c modified 1/2/0", "b.c added -" (no steps: a side not counted).
std::string Summary(const std::string& json) {
  const std::string script =
      "import json,sys\n"
      "d=json.load(sys.stdin)\n"
      "for f in d['files']:\n"
      "  s=f['steps']\n"
      "  print(f['path'],f['status'],'%d/%d/%d'%(s['added'],s['changed'],s['deleted']) if s else '-',"
      "'bounded' if f['bounded'] else '')\n"
      "t=d['totals']\n"
      "print('totals',t['files'],t['steps'],t['old_effective_lines'],t['new_effective_lines'])\n";
  TempDir dir;
  const std::string in = dir.Write("in.json", json);
  const std::string py = dir.Write("s.py", script);
  const std::string command = "/usr/bin/python3 '" + py + "' < '" + in + "' 2>&1";
  const std::string text = CommandOutput(command);
  // Trailing blanks of lines without the flag.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' && (i + 1 == text.size() || text[i + 1] == '\n')) continue;
    out += text[i];
  }
  return out;
}

TEST(CliDiffTest, UsageErrorsAreOneLineAndStatus2) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"diff"}, {"diff", "a"}, {"diff", "a", "b", "c"}, {"diff", "--format", "xml", "a", "b"},
           {"diff", "", "b"}, {"diff", "a", ""}, {"diff", "--", "", ""}}) {
    const CliRun r = RunCliWith(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  // An empty side (an unset variable) is refused by name, not counted as a plain count.
  EXPECT_EQ(RunCliWith({"diff", "", "."}).err, "velmora-cli: OLD is empty: diff needs two folders\n");
  EXPECT_EQ(RunCliWith({"diff", ".", ""}).err, "velmora-cli: NEW is empty: diff needs two folders\n");
}

// The bad inputs of a comparison, each as a small pair of trees.
TEST(CliDiffTest, TreesPairedByRelativePath) {
  TempDir d;
  d.Write("old/a.c", "int a;\nint b;\nint c;\n");
  d.Write("new/a.c", "int a;\nint B;\nint c;\nint d;\n");
  // A file on one side, a folder of the same name on the other.
  d.Write("old/x.c", "int x;\n");
  d.Write("new/x.c/y.c", "int y;\n");
  // Names that differ only in letter case are different files.
  d.Write("old/Case.h", "int k;\n");
  d.Write("new/case.h", "int K;\n");  // not the same lines either, or it is a rename
  // A new extension makes a new language: one file deleted, one added.
  d.Write("old/lang.c", "int l;\n");
  d.Write("new/lang.cpp", "int l;\n");
  // Binary on one side: listed, with the side's reason and no steps.
  d.Write("old/bin.vb", "Dim v\n");
  d.Write("new/bin.vb", std::string("\x01\x00\x02", 3));
  // Only the line breaks and the encoding differ.
  d.Write("old/j.sql", "SELECT '\x95\x5C';\r\n");
  d.Write("new/j.sql", "\xEF\xBB\xBFSELECT '\xE8\xA1\xA8';\n");
  const CliRun r = RunCliWith({"diff", "--format", "json", d.path() + "/old", d.path() + "/new"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CountLines(r.out), 1);
  EXPECT_EQ(Summary(r.out),
            "a.c modified 1/1/0\n"
            "bin.vb modified -\n"
            "case.h added 1/0/0\n"
            "j.sql unchanged 0/0/0\n"
            "lang.cpp added 1/0/0\n"
            "x.c/y.c added 1/0/0\n"
            "Case.h deleted 0/0/1\n"
            "lang.c deleted 0/0/1\n"
            "x.c deleted 0/0/1\n"
            "totals {'added': 3, 'deleted': 3, 'modified': 2, 'unchanged': 1, 'not_compared': 0, 'excluded': 0, 'moved': 0, 'moved_modified': 0} "
            "{'added': 4, 'changed': 1, 'deleted': 3} 8 8\n");
  // Each side as a count reports it; the binary side with its reason.
  EXPECT_NE(r.out.find("\"path\":\"bin.vb\",\"folder\":\"\",\"file\":\"bin.vb\",\"language\":\"VB\","
                       "\"status\":\"modified\",\"old_path\":null,\"similarity\":null,\"old\":{\"path\":\"" + d.path() + "/old/bin.vb\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"counted\":false,\"reason\":\"テキストではないバイトを含みます\""), std::string::npos);
  EXPECT_NE(r.out.find("\"status\":\"added\",\"old_path\":null,\"similarity\":null,\"old\":null,\"new\":{"), std::string::npos);
  EXPECT_NE(r.out.find(",\"new\":null,\"steps\":{\"added\":0,\"changed\":0,\"deleted\":1}"), std::string::npos);

  // The table marks the uncounted side and ends with the totals.
  const CliRun table = RunCliWith({"diff", d.path() + "/old", d.path() + "/new"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out.rfind("連番  フォルダー  ファイル  状態", 0), 0u) << table.out;
  EXPECT_NE(table.out.find("(未カウント: テキストではないバイトを含みます)"), std::string::npos);
  EXPECT_EQ(CountLines(table.out.substr(0, table.out.find("\n\n") + 1)), 11);
  const CliRun csv = RunCliWith({"diff", "--format=csv", d.path() + "/old", d.path() + "/new"});
  EXPECT_NE(csv.out.find("\r\n1,,a.c,変更,C,SHIFT-JIS,SHIFT-JIS,3,4,1,1,0,3,4,,\r\n"), std::string::npos)
      << csv.out;
}

TEST(CliDiffTest, MissingSidesEmptySidesAndTheSameFolder) {
  TempDir d;
  d.Write("tree/a.c", "int a;\n");
  d.Write("tree/s/b.h", "int b;\nint c;\n");
  d.Mkdir("empty");
  const std::string tree = d.path() + "/tree", empty = d.path() + "/empty";
  const std::string missing = d.path() + "/missing";

  // Each missing side is an error of its own, named; nothing on standard output.
  for (const auto& [oldRoot, newRoot] : {std::pair{missing, tree}, std::pair{tree, missing}}) {
    const CliRun r = RunCliWith({"diff", oldRoot, newRoot});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velmora-cli: " + missing + ": フォルダーがありません\n");
    EXPECT_TRUE(r.out.empty());
  }
  // Two empty folders: nothing to compare.
  EXPECT_EQ(RunCliWith({"diff", empty, empty}).status, 1);

  const std::string json = "--format=json";
  EXPECT_EQ(Summary(RunCliWith({"diff", json, tree, tree}).out),
            "a.c unchanged 0/0/0\ns/b.h unchanged 0/0/0\n"
            "totals {'added': 0, 'deleted': 0, 'modified': 0, 'unchanged': 2, 'not_compared': 0, 'excluded': 0, 'moved': 0, 'moved_modified': 0} "
            "{'added': 0, 'changed': 0, 'deleted': 0} 3 3\n");
  EXPECT_EQ(Summary(RunCliWith({"diff", json, empty, tree}).out),
            "a.c added 1/0/0\ns/b.h added 2/0/0\n"
            "totals {'added': 2, 'deleted': 0, 'modified': 0, 'unchanged': 0, 'not_compared': 0, 'excluded': 0, 'moved': 0, 'moved_modified': 0} "
            "{'added': 3, 'changed': 0, 'deleted': 0} 0 3\n");
  EXPECT_EQ(Summary(RunCliWith({"diff", json, tree, empty}).out),
            "a.c deleted 0/0/1\ns/b.h deleted 0/0/2\n"
            "totals {'added': 0, 'deleted': 2, 'modified': 0, 'unchanged': 0, 'not_compared': 0, 'excluded': 0, 'moved': 0, 'moved_modified': 0} "
            "{'added': 0, 'changed': 0, 'deleted': 3} 3 0\n");
  // Both sides searched with the same options.
  EXPECT_EQ(Summary(RunCliWith({"diff", json, "--subfolders", "no", empty, tree}).out),
            "a.c added 1/0/0\n"
            "totals {'added': 1, 'deleted': 0, 'modified': 0, 'unchanged': 0, 'not_compared': 0, 'excluded': 0, 'moved': 0, 'moved_modified': 0} "
            "{'added': 1, 'changed': 0, 'deleted': 0} 0 1\n");
  EXPECT_EQ(Summary(RunCliWith({"diff", json, "--lang", "h", empty, tree}).out),
            "s/b.h added 2/0/0\n"
            "totals {'added': 1, 'deleted': 0, 'modified': 0, 'unchanged': 0, 'not_compared': 0, 'excluded': 0, 'moved': 0, 'moved_modified': 0} "
            "{'added': 2, 'changed': 0, 'deleted': 0} 0 2\n");
}

// -o: the diff sheet first, then NEW's count sheet; the run's output as without -o.
TEST(CliDiffTest, WorkbookHoldsTheDiffSheetThenNewsCountSheet) {
  TempDir d;
  d.Write("old/a.c", "int a;\n");
  d.Write("new/a.c", "int a;\nint b;\n");
  d.Write("new/b.h", "int h;\n");
  const std::string path = d.path() + "/diff.xlsx";
  const CliRun r = RunCliWith({"diff", "--quiet", "-o", path, d.path() + "/old", d.path() + "/new"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, RunCliWith({"diff", d.path() + "/old", d.path() + "/new"}).out);
  const Workbook book = ReadWorkbook(path);
  EXPECT_EQ(book.names, (std::vector<std::string>{"差分カウント結果", "カウント結果", "集計", "条件"}));
  EXPECT_EQ(book.shown, 1);
  EXPECT_EQ(book.at("D2").value, "変更");
  EXPECT_EQ(book.at("J2").value, "1");
  EXPECT_EQ(book.at("D3").value, "追加");
  EXPECT_EQ(book.at("A4").value, "合計");
  EXPECT_EQ(book.at("2!C2").value, "a.c");
  EXPECT_EQ(book.at("2!C3").value, "b.h");
}

// -o into a folder the user may not write: status 3 and one line naming the
// workbook, the old workbook as it was and no temporary file; the comparison
// is still printed.
TEST(CliDiffTest, WorkbookThatCannotBeSavedIsStatus3) {
  // Root writes into read-only folders: the test runs again as nobody then.
  if (RerunAsNobody()) return;
  TempDir d;
  d.Write("old/a.c", "int a;\n");
  d.Write("new/a.c", "int a;\nint b;\n");
  const std::string target = d.Write("ro/diff.xlsx", "the old workbook");
  ASSERT_EQ(chmod((d.path() + "/ro").c_str(), 0555), 0);
  const std::string oldRoot = d.path() + "/old", newRoot = d.path() + "/new";
  const CliRun r = RunCliWith({"diff", "--quiet", "-o", target, oldRoot, newRoot});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "Excelファイル作成に失敗しました: " + target + ": Permission denied\n");
  EXPECT_EQ(r.out, RunCliWith({"diff", oldRoot, newRoot}).out);
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "the old workbook");
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(d.path() + "/ro"))
    entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"diff.xlsx"});
}

// A folder one side cannot read hides whether the other side's files below it
// were added or deleted: they are 比較不可 with the folder as their reason, add
// no steps, and --quiet still says so on standard error.
TEST(CliDiffTest, FilesBelowAnUnreadableFolderAreNotCompared) {
  if (RerunAsNobody()) return;
  for (const bool newUnreadable : {true, false}) {
    SCOPED_TRACE(newUnreadable ? "NEW's folder unreadable" : "OLD's folder unreadable");
    TempDir d;
    d.Write("old/a.c", "int a;\n");
    d.Write("new/a.c", "int a;\n");
    d.Write("old/b/y.c", "int b;\n");
    d.Write("new/b/y.c", "int b;\n");
    const std::string oldRoot = d.path() + "/old", newRoot = d.path() + "/new";
    const std::string shut = (newUnreadable ? newRoot : oldRoot) + "/b";
    ASSERT_EQ(chmod(shut.c_str(), 0), 0);
    const std::string workbook = d.path() + "/diff.xlsx";
    const CliRun r = RunCliWith({"diff", "-q", "--format=json", "-o", workbook, oldRoot, newRoot});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "velmora-cli: " + shut + ": アクセス権がありません\n"
                     "velmora-cli: 比較不可 1 ファイル: 読み込めなかったフォルダーの下にあり、ステップに数えていません\n");
    EXPECT_EQ(Summary(r.out),
              "a.c unchanged 0/0/0\n"
              "b/y.c not_compared -\n"
              "totals {'added': 0, 'deleted': 0, 'modified': 0, 'unchanged': 1, 'not_compared': 1, 'excluded': 0, 'moved': 0, 'moved_modified': 0} "
              "{'added': 0, 'changed': 0, 'deleted': 0} " + std::string(newUnreadable ? "2 1" : "1 2") + "\n");
    const std::string reason = std::string(newUnreadable ? "新側" : "旧側") +
                               "のフォルダーを読み込めません: " + shut + ": アクセス権がありません";
    EXPECT_NE(r.out.find(",\"steps\":null,\"bounded\":false,\"reason\":\"" + reason + "\"}"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"skipped_folders\":[{\"path\":\"" + shut + "\""), std::string::npos);

    // The table, the CSV and the diff sheet carry the reason in the last column, 備考.
    const CliRun table = RunCliWith({"diff", "-q", oldRoot, newRoot});
    EXPECT_NE(table.out.find("比較不可"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("  " + reason + "\n"), std::string::npos) << table.out;
    const CliRun csv = RunCliWith({"diff", "-q", "--format=csv", oldRoot, newRoot});
    EXPECT_NE(csv.out.find(",備考,比較元パス\r\n"), std::string::npos) << csv.out;
    // The side it has is counted; no steps.
    const std::string row = newUnreadable ? "2,b,y.c,比較不可,C,SHIFT-JIS,,1,,,,,1,,"
                                          : "2,b,y.c,比較不可,C,,SHIFT-JIS,,1,,,,,1,";
    EXPECT_NE(csv.out.find("\r\n" + row + reason + ",\r\n"), std::string::npos) << csv.out;
    const Workbook book = ReadWorkbook(workbook);
    EXPECT_EQ(book.at("O1").value, "備考");
    EXPECT_EQ(book.at("D3").value, "比較不可");
    EXPECT_EQ(book.at("J3").type, "empty");
    EXPECT_EQ(book.at("O3").value, reason);
    EXPECT_EQ(book.at("J4").value, "=SUM(J2:J3)");
  }
}

// NEW's or OLD's folder itself unreadable: an error naming it, as for a
// count, never a comparison against nothing; --quiet does not hide it.
TEST(CliDiffTest, UnreadableRootIsAnErrorOfItsOwn) {
  if (RerunAsNobody()) return;
  TempDir d;
  d.Write("old/a.c", "int a;\n");
  d.Write("new/a.c", "int a;\n");
  for (const char* side : {"new", "old"}) {
    const std::string shut = d.path() + "/" + side;
    ASSERT_EQ(chmod(shut.c_str(), 0), 0);
    const CliRun r = RunCliWith({"diff", "-q", "--format=json", d.path() + "/old", d.path() + "/new"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velmora-cli: " + shut + ": アクセス権がありません\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
    ASSERT_EQ(chmod(shut.c_str(), 0755), 0);
  }
}

// Steps from the bounded comparison are an estimate, and every output says
// so: 備考 in the table, the CSV and the diff sheet, "bounded" in the JSON.
TEST(CliDiffTest, BoundedStepsAreMarkedInEveryOutput) {
  TempDir d;
  d.Write("old/a.c", "a();\nb();\nc();\nd();\n");
  d.Write("new/a.c", "d();\nc();\nb();\na();\n");
  d.Write("new/n.c", "n();\n");
  const std::string oldRoot = d.path() + "/old", newRoot = d.path() + "/new";
  CItemFileList oldFiles, newFiles;
  for (auto [root, files] : {std::pair{&oldRoot, &oldFiles}, std::pair{&newRoot, &newFiles}}) {
    CSearchErrors errors;
    YesHost host;
    CFolderSearch::Search(*root, host, *files, errors, CLanguageSelection::AtStart());
  }
  CDiffFileList entries = PairFiles(oldFiles, oldRoot, newFiles, newRoot);
  CDiffCounter counter;
  counter.m_limits.maxWork = 1;  // too small for any edit script: the bounded method
  for (CDiffFile& entry : entries) counter.Compare(entry);
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_TRUE(entries[0].m_bounded);
  ASSERT_FALSE(entries[1].m_bounded);
  const std::string note = DisplayToUtf8(kBoundedNote);

  std::ostringstream table, csv, json;
  WriteTable(table, DiffTable(entries));
  WriteCsv(csv, DiffTable(entries));
  WriteJson(json, DiffTable(entries));
  EXPECT_NE(table.str().find("  備考 "), std::string::npos) << table.str();
  EXPECT_NE(table.str().find("  比較元パス\n"), std::string::npos) << table.str();
  EXPECT_NE(table.str().find("  " + note + "\n"), std::string::npos) << table.str();
  EXPECT_EQ(table.str().find(note), table.str().rfind(note)) << "only the bounded entry";
  EXPECT_NE(csv.str().find("\r\n1,,a.c,変更,C,SHIFT-JIS,SHIFT-JIS,4,4,"), std::string::npos) << csv.str();
  EXPECT_NE(csv.str().find("," + note + ",\r\n2,,n.c,追加,C,,SHIFT-JIS,,1,1,0,0,,1,,\r\n"), std::string::npos)
      << csv.str();
  EXPECT_NE(json.str().find("\"bounded\":true,\"reason\":null"), std::string::npos) << json.str();

  CExcelControl excel;
  const std::string path = d.path() + "/diff.xlsx";
  ASSERT_TRUE(excel.Begin(path)) << excel.LastError();
  BuildDiffReport(excel, entries, newFiles);
  ASSERT_TRUE(excel.Save()) << excel.LastError();
  const Workbook book = ReadWorkbook(path);
  EXPECT_EQ(book.at("O1").value, "備考");
  EXPECT_EQ(book.at("O2").value, note);
  EXPECT_EQ(book.at("O3").type, "empty");
  EXPECT_EQ(book.at("O4").type, "empty");  // the totals row
  EXPECT_GT(book.widths.at("1!O"), book.widths.at("1!N"));  // fitted to the note
}

// A huge file against a shuffled copy of itself: finishes, flagged bounded.
TEST(CliDiffTest, HugeUnrelatedFilesAreBoundedAndFlagged) {
  TempDir d;
  std::string a, b;
  for (int k = 0; k < 200000; ++k) a += "x" + std::to_string(k) + "();\n";
  for (int k = 0; k < 200000; ++k) b += "x" + std::to_string((k * 7919) % 200000) + "();\n";
  d.Write("old/big.c", a);
  d.Write("new/big.c", b);
  const CliRun r = RunCliWith({"diff", "--format=json", d.path() + "/old", d.path() + "/new"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string summary = Summary(r.out);
  EXPECT_NE(summary.find("big.c modified "), std::string::npos) << summary;
  EXPECT_NE(summary.find(" bounded\n"), std::string::npos) << summary;
}

}  // namespace

// --changed-only leaves the unchanged files out of every output's file rows
// (the workbook hides them) while every total, the summary and the totals
// formulas stay those of the whole comparison; the record says it was on.
TEST(CliDiffTest, ChangedOnlyLeavesOutUnchangedFilesNotTheirNumbers) {
  TempDir d;
  d.Write("old/a.c", "int a;\n");
  d.Write("new/a.c", "int a;\n");  // unchanged
  d.Write("old/b.c", "int b;\n");
  d.Write("new/b.c", "int b;\nint x;\n");  // modified
  d.Write("old/c.c", "int c;\n// c\n");
  d.Write("new/c.c", "int c;\n// c\n");  // unchanged
  d.Write("new/d.c", "int d;\n");  // added
  const std::string oldDir = d.path() + "/old", newDir = d.path() + "/new";
  auto run = [&](const std::vector<std::string>& options, bool changedOnly) {
    std::vector<std::string> args{"diff", "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    if (changedOnly) args.push_back("--changed-only");
    args.insert(args.end(), {oldDir, newDir});
    const CliRun r = RunCliWith(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  // The JSON: the files listed, then every figure that is not a file row.
  const std::string script = d.Write("read.py",
                                     "import json, sys\n"
                                     "d = json.load(sys.stdin)\n"
                                     "print(' '.join(f['path'] + ':' + f['status'] for f in d['files']))\n"
                                     "print(json.dumps([d['totals'], d['summary']], sort_keys=True))\n"
                                     "print(d['run'].get('changed_only'))\n");
  auto read = [&](const std::string& json) {
    const std::string in = d.Write("in.json", json);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("/usr/bin/python3 '" + script + "' < '" + in + "'").c_str(), "r"),
                                               pclose);
    std::vector<std::string> lines;
    char buf[8192];
    while (pipe && fgets(buf, sizeof buf, pipe.get()) != nullptr) lines.emplace_back(buf);
    return lines;
  };
  const std::vector<std::string> all = read(run({"--format", "json"}, false));
  const std::vector<std::string> changed = read(run({"--format", "json"}, true));
  ASSERT_EQ(all.size(), 3u);
  ASSERT_EQ(changed.size(), 3u);
  EXPECT_EQ(all[0], "a.c:unchanged b.c:modified c.c:unchanged d.c:added\n");
  EXPECT_EQ(changed[0], "b.c:modified d.c:added\n");
  EXPECT_EQ(changed[1], all[1]);
  EXPECT_EQ(all[2], "False\n");
  EXPECT_EQ(changed[2], "True\n");

  // The table, the CSV and the Markdown: no unchanged file's row; the rows
  // keep their numbers; the totals and the summary are as without the option.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  auto without = [](std::vector<std::string> rows, const std::string& text) {
    std::erase_if(rows, [&](const std::string& row) { return row.find(text) != std::string::npos; });
    return rows;
  };
  for (const std::vector<std::string>& format :
       {std::vector<std::string>{"--format", "table"}, {"--format", "csv"}, {"--format", "markdown", "--files"}}) {
    const std::vector<std::string> full = lines(run(format, false));
    const std::vector<std::string> shown = lines(run(format, true));
    EXPECT_EQ(full.size(), shown.size() + 2) << format[1];
    // Every line but the unchanged files' rows is the same, the totals and
    // the summary included (the file names are as wide as each other).
    EXPECT_EQ(without(without(full, "a.c"), "c.c"), shown) << format[1];
  }
  const std::string csv = run({"--format", "csv"}, true);
  EXPECT_NE(csv.find("\r\n2,,b.c,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\n4,,d.c,"), std::string::npos) << csv;

  // The workbook: the unchanged rows are there and hidden, the totals add
  // them up, and the record sheet says the option was on.
  const std::string path = d.path() + "/diff.xlsx";
  run({"-o", path}, true);
  const Workbook book = ReadWorkbook(path);
  EXPECT_EQ(book.hiddenRows, (std::set<std::string>{"1!2", "1!4"}));
  EXPECT_EQ(book.at("C2").value, "a.c");
  EXPECT_EQ(book.at("A6").value, "合計");
  EXPECT_EQ(book.at("H6").value, "=SUM(H2:H5)");
  EXPECT_EQ(book.cached.at("H6"), "3");  // OLD's effective lines: a, b and c; d has none
  std::string record;  // the 内容 beside the row's 項目 on the record sheet
  for (const auto& [name, cell] : book.cells) {
    const size_t bang = name.find('!');
    if (cell.value == "変更のないファイル" && bang != std::string::npos && name[bang + 1] == 'A') {
      record = book.at(name.substr(0, bang + 1) + "B" + name.substr(bang + 2)).value;
    }
  }
  EXPECT_EQ(record, "隠す");
}
