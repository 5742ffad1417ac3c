// velmora-cli --rev: a folder's tree in revisions of a git repository,
// counted and compared without a checkout, against the same trees checked
// out. The repositories are made by the tests with the git command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/CliSupport.h"
#include "tests/TestSupport.h"

namespace {

constexpr const char* kCommitTime = "1000000000";  // 2001-09-09, as every commit's time

// Runs a shell command; its standard output, or fails the test.
std::string RunShell(const std::string& command) {
  int status = 0;
  const std::string text = CommandOutput(command + " 2>&1", &status);
  EXPECT_EQ(status, 0) << command << "\n" << text;
  return text;
}

// Runs git commands in `repo` (one or more, joined by "&& git"), with a
// fixed author and time and no line-ending conversion.
std::string Git(const std::string& repo, const std::string& args) {
  return RunShell(std::string("cd '") + repo + "' && export GIT_AUTHOR_DATE=@" + kCommitTime +
               " GIT_COMMITTER_DATE=@" + kCommitTime +
               " GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t"
               " GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.autocrlf GIT_CONFIG_VALUE_0=false && git " +
               args);
}

// Writes revision `rev` of `repo` into the new folder `to`, each file with
// the commit's time, as a checkout would give it.
std::string CheckOut(const std::string& repo, const std::string& rev, const std::string& to) {
  RunShell("mkdir -p '" + to + "' && git -C '" + repo + "' archive " + rev + " | tar -xf - -C '" + to +
        "' && find '" + to + "' -type f -exec touch -d @" + kCommitTime + " {} +");
  return to;
}

// The CSV rows of a count with the folder column made relative to `root`
// (for a revision "v1:", for a folder its path) and the count time cut off.
std::string Rows(const std::string& csv, const std::string& root) {
  std::istringstream in(csv);
  std::string line, out;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream cellsIn(line);
    while (std::getline(cellsIn, cell, ',')) cells.push_back(cell);
    if (cells.size() > 1 && cells[1].compare(0, root.size(), root) == 0) {
      cells[1].erase(0, root.size() + (cells[1].size() > root.size()));  // and its "/"
    }
    if (cells.size() > 2) cells.pop_back();  // the count time
    for (const std::string& c : cells) out += c + '|';
    out += '\n';
  }
  return out;
}

// A repository of several folders and encodings in two revisions, v1 and
// v2, the work tree at v2 with one more edit.
class RevisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = d.Mkdir("repo");
    Git(repo, "init -q");
    d.Write("repo/main.c", "int main() {\r\n  // start\r\n\r\n  return 0;\r\n}\r\n");
    d.Write("repo/src/sjis.h", Encode("windows-31j", U16("// 見出し\nint x; /* 値 */\n")));
    d.Write("repo/src/euc.c", Encode("EUC-JP", U16("char* s = \"日本語\";\n\nint y;\n")));
    d.Write("repo/src/Lib/u16.cs", "\xFF\xFE" + Encode("UTF-16LE", U16("class A {\n  // ｺﾒﾝﾄ\n}\n")));
    d.Write("repo/src/lib2/u8.vb", "\xEF\xBB\xBF' コメント\nDim a\n");
    d.Write("repo/db/q.sql", "SELECT 1; -- x\n");
    d.Write("repo/gone.cpp", "int gone;\n");
    Git(repo, "add -A && git commit -qm one && git tag v1");
    d.Write("repo/main.c", "int main() {\r\n  // start\r\n  int k = 1;\r\n  return k;\r\n}\r\n");
    d.Write("repo/src/new.c", "int n;\n");
    d.Write("repo/src/lib2/u8.vb", "\xEF\xBB\xBF' コメント\nDim b\n");
    Git(repo, "rm -q gone.cpp && git add -A && git commit -qm two && git tag v2");
    d.Write("repo/src/euc.c", Encode("EUC-JP", U16("char* s = \"日本語\";\nint z;\n")));
  }

  TempDir d;
  std::string repo;
};

TEST_F(RevisionTest, CountEqualsTheCheckedOutTree) {
  for (const std::string rev : {"v1", "v2"}) {
    const std::string tree = CheckOut(repo, rev, d.path() + "/co-" + rev);
    for (const std::string folder : {"", "/src"}) {
      for (const std::string subfolders : {"yes", "no"}) {
        const CliRun fromRev =
            RunCliWith({"--format", "csv", "--subfolders", subfolders, "--rev", rev, repo + folder});
        const CliRun fromDisk = RunCliWith({"--format", "csv", "--subfolders", subfolders, tree + folder});
        ASSERT_EQ(fromRev.status, 0) << fromRev.err;
        ASSERT_EQ(fromDisk.status, 0) << fromDisk.err;
        EXPECT_EQ(Rows(fromRev.out, rev + ":"), Rows(fromDisk.out, tree)) << rev << folder << subfolders;
      }
    }
  }
  // The folder column says where in which revision; from a folder below the
  // top, inside the repository, the path within the tree still starts at the top.
  const CliRun sub = RunCliWith({"--format", "csv", "--rev", "v1~0", repo + "/src/Lib"});
  EXPECT_NE(sub.out.find("\r\n1,v1~0:/src/Lib,u16.cs,UTF-16LE,"), std::string::npos) << sub.out;
  // The work tree is not read: its uncommitted edit is not counted.
  const CliRun head = RunCliWith({"--format", "csv", "--rev", "HEAD", repo + "/src"});
  EXPECT_NE(head.out.find(",euc.c,EUC,C,3,2,"), std::string::npos) << head.out;
}

TEST_F(RevisionTest, DiffEqualsTheDiffOfCheckedOutTrees) {
  const std::string status = Git(repo, "status --porcelain");
  const std::string t1 = CheckOut(repo, "v1", d.path() + "/co1");
  const std::string t2 = CheckOut(repo, "v2", d.path() + "/co2");
  const CliRun fromRev = RunCliWith({"diff", "--format", "csv", "--rev", "v1..v2", repo});
  const CliRun fromDisk = RunCliWith({"diff", "--format", "csv", t1, t2});
  ASSERT_EQ(fromRev.status, 0) << fromRev.err;
  EXPECT_EQ(fromRev.out, fromDisk.out);
  EXPECT_NE(fromRev.out.find(",gone.cpp,削除,"), std::string::npos) << fromRev.out;
  EXPECT_NE(fromRev.out.find(",main.c,変更,"), std::string::npos) << fromRev.out;
  // "v1.." is v1 against HEAD, as in git.
  EXPECT_EQ(RunCliWith({"diff", "--format", "csv", "--rev", "v1..", repo}).out, fromDisk.out);

  // One revision against the files on disk, below the top.
  const CliRun withDisk = RunCliWith({"diff", "--format", "csv", "--rev", "v2", repo + "/src"});
  const CliRun disks = RunCliWith({"diff", "--format", "csv", t2 + "/src", repo + "/src"});
  ASSERT_EQ(withDisk.status, 0) << withDisk.err;
  EXPECT_EQ(withDisk.out, disks.out);
  EXPECT_NE(withDisk.out.find(",euc.c,変更,"), std::string::npos) << withDisk.out;
  // Nothing was checked out: the work tree and the index are as they were.
  EXPECT_EQ(Git(repo, "status --porcelain"), status);
  EXPECT_EQ(status, " M src/euc.c\n");
}

TEST_F(RevisionTest, ErrorsNameWhatIsWrong) {
  const std::string plain = d.Mkdir("plain");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--rev", "nope", repo}, 1, "velmora-cli: nope: unknown revision\n"},
      {{"--rev", "v1:db/q.sql", repo}, 1, "velmora-cli: v1:db/q.sql: names a blob, not a commit\n"},
      {{"--rev", "v1^{tree}", repo}, 1, "velmora-cli: v1^{tree}: names a tree, not a commit\n"},
      {{"--rev", "v1", plain}, 1, "velmora-cli: " + plain + ": not in a git repository\n"},
      {{"diff", "--rev", "v1..nope", repo}, 1, "velmora-cli: nope: unknown revision\n"},
      {{"diff", "--rev", "nope", repo}, 1, "velmora-cli: nope: unknown revision\n"},
      {{"--rev", "v1", d.path() + "/missing"}, 1,
       "velmora-cli: " + d.path() + "/missing: No such file or directory\n"},
      {{"--rev=", repo}, 2, "velmora-cli: --rev needs a revision\n"},
      {{"--rev", "v1", repo, repo}, 2, "velmora-cli: --rev takes one FOLDER\n"},
      {{"diff", "--rev", "v1...v2", repo}, 2, "velmora-cli: --rev takes A..B or A, not 'v1...v2'\n"},
      {{"diff", "--rev", "v1", repo, repo}, 2, "velmora-cli: --rev takes one FOLDER\n"},
  };
  for (const Case& c : cases) {
    const CliRun r = RunCliWith(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(r.out.empty());
  }
  // A folder that the revision does not have (added since) is no folder of it.
  d.Write("repo/later/a.c", "int a;\n");
  const CliRun later = RunCliWith({"--rev", "v1", repo + "/later"});
  EXPECT_EQ(later.status, 1);
  EXPECT_EQ(later.err, "velmora-cli: v1:later: no such folder in the revision\n");
}

TEST_F(RevisionTest, LinksSubmodulesAndMissingObjectsAreListedNotCounted) {
  const std::string blob = RunShell("git -C '" + repo + "' rev-parse v1:db/q.sql");
  Git(repo, "update-index --add --cacheinfo 160000," + RunShell("git -C '" + repo + "' rev-parse v1").substr(0, 40) +
                ",sub.c");
  RunShell("ln -s main.c '" + repo + "/link.c'");
  Git(repo, "add link.c && git commit -qm three");
  // An object a partial clone never fetched: the file's blob is gone.
  RunShell("rm '" + repo + "/.git/objects/" + blob.substr(0, 2) + "/" + blob.substr(2, 38) + "'");
  const CliRun r = RunCliWith({"--format", "csv", "--rev", "HEAD", repo});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("HEAD:,link.c,(未カウント: 通常のファイルではありません),C,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HEAD:,sub.c,(未カウント: 通常のファイルではありません),C,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HEAD:/db,q.sql,(未カウント: 読み込みエラー: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HEAD:,main.c,SHIFT-JIS,C,"), std::string::npos) << r.out;
}

TEST(RevisionBlobTest, BlobsAreCountedAsStored) {
  // A file stored with LF that a checkout would write with CR LF: counted
  // as stored, 14 bytes, not as the checkout writes it.
  TempDir d;
  const std::string repo = d.Mkdir("repo");
  Git(repo, "init -q");
  d.Write("repo/.gitattributes", "*.c text eol=crlf\n");
  d.Write("repo/a.c", "int a;\nint b;\n");
  Git(repo, "add -A && git commit -qm one");
  const CliRun r = RunCliWith({"--format", "csv", "--rev", "HEAD", repo});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\r\n1,HEAD:,a.c,SHIFT-JIS,C,2,2,10,0,0,14,"), std::string::npos) << r.out;
}

}  // namespace
