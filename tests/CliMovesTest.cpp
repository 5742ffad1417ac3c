// velmora-cli diff pairing a file only in OLD with a file only in NEW when
// their lines say it is one file moved or renamed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliApp.h"
#include "tests/CliSupport.h"
#include "tests/TestSupport.h"

namespace {

// Runs a shell command; its output (standard error too).
std::string RunShell(const std::string& command) { return CommandOutput(command + " 2>&1"); }

// The "files" of a diff JSON as "path status steps old_path similarity"
// lines in their order, then the files per status of the totals.
std::string Summary(const std::string& json) {
  TempDir dir;
  const std::string in = dir.Write("in.json", json);
  const std::string py = dir.Write(
      "s.py",
      "import json,sys\n"
      "d=json.load(sys.stdin)\n"
      "for f in d['files']:\n"
      "  s=f['steps']\n"
      "  print(f['path'],f['status'],'%d/%d/%d'%(s['added'],s['changed'],s['deleted']) if s else '-',"
      "f['old_path'] or '-',f['similarity'] if f['similarity'] is not None else '-')\n"
      "t=d['totals']['files']\n"
      "print('moved',t['moved'],t['moved_modified'])\n");
  return RunShell("/usr/bin/python3 '" + py + "' < '" + in + "'");
}

std::string Lines(int from, int to, const std::string& stem = "int v") {
  std::string text;
  for (int i = from; i < to; ++i) text += stem + std::to_string(i) + ";\n";
  return text;
}

struct MoveCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> old, now;  // path, bytes
  std::vector<std::string> options;
  std::string expected;  // Summary's lines
};

TEST(CliMovesTest, OneSidedFilesArePairedByTheirLines) {
  const std::string four = Lines(0, 4);
  const std::string sjis = Encode("windows-31j", U16("const char* s = \"表示\";\nint x;\n"));
  const std::string utf8 = "\xEF\xBB\xBF" "const char* s = \"表示\";\r\nint x;\r\n";
  const std::vector<MoveCase> cases = {
      {"rename in place", {{"a.c", four}}, {{"b.c", four}}, {},
       "b.c moved 0/0/0 a.c 100\nmoved 1 0\n"},
      {"to a new folder, comments and indentation changed", {{"src/u.c", four}},
       {{"lib/deep/u.c", "/* moved */\n  int v0;\n\nint v1;\nint v2; // two\nint v3;\n"}}, {},
       "lib/deep/u.c moved 0/0/0 src/u.c 100\nmoved 1 0\n"},
      {"edited, above the threshold", {{"m.c", four}}, {{"n/m.c", Lines(0, 3) + "int w;\n"}}, {},
       "n/m.c moved_modified 0/1/0 m.c 75\nmoved 0 1\n"},
      {"edited, at the threshold, a line added", {{"m.c", four}},
       {{"k.c", Lines(0, 2) + "int a;\nint b;\n"}}, {},
       "k.c moved_modified 0/2/0 m.c 50\nmoved 0 1\n"},
      {"below the threshold", {{"m.c", four}}, {{"k.c", Lines(0, 1) + "int a;\nint b;\nint c;\n"}}, {},
       "k.c added 4/0/0 - -\nm.c deleted 0/0/4 - -\nmoved 0 0\n"},
      {"below the default, above --move-similarity", {{"m.c", four}},
       {{"k.c", Lines(0, 1) + "int a;\nint b;\nint c;\n"}}, {"--move-similarity", "25"},
       "k.c moved_modified 0/3/0 m.c 25\nmoved 0 1\n"},
      {"--moves off", {{"a.c", four}}, {{"b.c", four}}, {"--moves", "off"},
       "b.c added 4/0/0 - -\na.c deleted 0/0/4 - -\nmoved 0 0\n"},
      {"the larger side decides", {{"m.c", four}}, {{"k.c", four + Lines(10, 15)}}, {},
       "k.c added 9/0/0 - -\nm.c deleted 0/0/4 - -\nmoved 0 0\n"},
      {"empty and comment-only files are never moved", {{"e.c", ""}, {"c.c", "// only\n"}},
       {{"f.c", ""}, {"d.c", "// only\n"}}, {},
       "d.c added 0/0/0 - -\nf.c added 0/0/0 - -\nc.c deleted 0/0/0 - -\ne.c deleted 0/0/0 - -\nmoved 0 0\n"},
      {"re-encoded and line breaks changed", {{"j.c", sjis}}, {{"u/j2.c", utf8}}, {},
       "u/j2.c moved 0/0/0 j.c 100\nmoved 1 0\n"},
      {"another language is not a move", {{"x.c", four}}, {{"x.cpp", four}}, {"--lang", "c,cpp"},
       "x.cpp added 4/0/0 - -\nx.c deleted 0/0/4 - -\nmoved 0 0\n"},
      {"into a folder left out", {{"a/f.c", four}}, {{"gen/f.c", four}}, {"--exclude", "gen/"},
       "a/f.c deleted 0/0/4 - -\nmoved 0 0\n"},
      // The most similar pair first: b.c is all of y.c, so a.c goes to x.c.
      {"most similar first", {{"a.c", Lines(0, 3) + "int q;\n"}, {"b.c", four}},
       {{"x.c", Lines(0, 3) + "int r;\n"}, {"y.c", four}}, {},
       "x.c moved_modified 0/1/0 a.c 75\ny.c moved 0/0/0 b.c 100\nmoved 1 1\n"},
      // a.c has all of m.c's lines but in reverse order, too few in common
      // in an edit script; b.c, looked at after it, shares three in order
      // after a line that only a.c has besides.
      {"all lines shared but reordered, then a nearer file",
       {{"m.c", four}}, {{"a.c", "int v3;\nint v2;\nint v1;\nint v0;\nint w;\n"}, {"b.c", "int w;\n" + Lines(0, 3)}},
       {}, "a.c added 5/0/0 - -\nb.c moved_modified 1/0/1 m.c 75\nmoved 0 1\n"},
      // Equally similar: OLD's paths in order take NEW's in order.
      {"ties by path", {{"b.c", four}, {"a.c", four}}, {{"z.c", four}, {"y.c", four}}, {},
       "y.c moved 0/0/0 a.c 100\nz.c moved 0/0/0 b.c 100\nmoved 2 0\n"},
  };
  for (const MoveCase& c : cases) {
    TempDir d;
    for (const auto& [path, bytes] : c.old) d.Write("old/" + path, bytes);
    for (const auto& [path, bytes] : c.now) d.Write("new/" + path, bytes);
    std::vector<std::string> args = {"diff", "--format", "json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(d.path() + "/old");
    args.push_back(d.path() + "/new");
    const CliRun r = RunCliWith(args);
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
    EXPECT_EQ(Summary(r.out), c.expected) << c.name;
  }
}

TEST(CliMovesTest, UsageErrors) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"diff", "--moves", "yes", "a", "b"}, {"diff", "--move-similarity", "0", "a", "b"},
           {"diff", "--move-similarity", "101", "a", "b"}, {"diff", "--move-similarity", "5%", "a", "b"},
           {"--moves", "on", "a"}}) {
    const CliRun r = RunCliWith(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
  }
}

// A hundred copies of one file moved, with near copies among them: each file
// in one pair, the same pairs with one thread or two, and the record of the
// run names the setting.
TEST(CliMovesTest, ManyCopiesPairStablyWithAnyThreads) {
  TempDir d;
  const std::string header = "// licence\n" + Lines(0, 6, "int licence");
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.c", i);
    d.Write(std::string("old/lic/") + name, header);
    d.Write(std::string("new/licence/") + name, i % 10 == 0 ? header + "int extra;\n" : header);
  }
  std::string first;
  for (const char* jobs : {"1", "2"}) {
    const CliRun r = RunCliWith({"diff", "-j", jobs, "--format", "json", d.path() + "/old", d.path() + "/new"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string summary = Summary(r.out);
    if (first.empty()) first = summary;
    EXPECT_EQ(summary, first) << jobs;
    EXPECT_NE(r.out.find("\"moves\":{\"mode\":\"on\",\"threshold\":50,\"limited\":false}"), std::string::npos);
  }
  // 90 exact copies are moved (OLD's first 90 paths in order, to NEW's
  // copies in order), the 10 edited ones take the 10 left.
  EXPECT_NE(first.find("licence/001.c moved 0/0/0 lic/000.c 100\n"), std::string::npos) << first;
  EXPECT_NE(first.find("licence/099.c moved 0/0/0 lic/089.c 100\n"), std::string::npos) << first;
  EXPECT_NE(first.find("licence/000.c moved_modified 1/0/0 lic/090.c 85\n"), std::string::npos) << first;
  EXPECT_NE(first.find("licence/090.c moved_modified 1/0/0 lic/099.c 85\n"), std::string::npos) << first;
  EXPECT_NE(first.find("moved 90 10\n"), std::string::npos) << first;
  EXPECT_EQ(CountLines(first), 101);
}

// Moves between a zip and a folder, and between two revisions of a repository.
TEST(CliMovesTest, MovesAcrossArchivesAndRevisions) {
  TempDir d;
  const std::string four = Lines(0, 4);
  d.Write("old/src/a.c", four);
  d.Write("new/lib/a.c", four);
  RunShell("cd '" + d.path() + "/old' && /usr/bin/python3 -c \"import zipfile; z=zipfile.ZipFile('../old.zip','w'); "
        "z.write('src/a.c'); z.close()\"");
  const CliRun zip = RunCliWith({"diff", "--format", "json", d.path() + "/old.zip", d.path() + "/new"});
  ASSERT_EQ(zip.status, 0) << zip.err;
  EXPECT_EQ(Summary(zip.out), "lib/a.c moved 0/0/0 src/a.c 100\nmoved 1 0\n");

  const std::string repo = d.path() + "/repo";
  d.Write("repo/src/a.c", four);
  RunShell("cd '" + repo + "' && export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t "
        "GIT_COMMITTER_EMAIL=t@t && git init -q && git add -A && git commit -qm one && git tag v1 && "
        "mkdir lib && git mv src/a.c lib/b.c && echo 'int w;' >> lib/b.c && git add -A && "
        "git commit -qm two && git tag v2");
  const CliRun rev = RunCliWith({"diff", "--format", "json", "--rev", "v1..v2", repo});
  ASSERT_EQ(rev.status, 0) << rev.err;
  EXPECT_EQ(Summary(rev.out), "lib/b.c moved_modified 1/0/0 src/a.c 80\nmoved 0 1\n");
}

}  // namespace
