// The search with exclusion patterns: a folder left out is listed once and
// never walked, a file left out is listed with its pattern, and a source that
// lists from an index (no walk) leaves out the same.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/FolderSource.h"
#include "search/FolderSearch.h"
#include "tests/MemorySource.h"
#include "tests/TestSupport.h"

namespace {

class CountingHost : public ISearchHost {
 public:
  Signal Poll() override { return Signal::None; }
  bool AskSubfolders() override { return true; }
  void FolderDone() override { ++foldersDone; }
  int foldersDone = 0;
};

CExcludePatterns Patterns(std::initializer_list<const char*> lines) {
  CExcludePatterns patterns;
  for (const char* line : lines) patterns.AddLine(line);
  return patterns;
}

struct Result {
  std::vector<std::string> found;
  // Relative path (a folder with a trailing "/"), then the pattern.
  std::vector<std::pair<std::string, std::string>> excluded;
  CSearchErrors errors;
  int foldersDone = 0;
};

Result SearchWith(const ISource& source, const CExcludePatterns& patterns, size_t rootLength) {
  Result result;
  CountingHost host;
  CItemFileList found;
  CFolderSearch::Search(source, host, found, result.errors, CLanguageSelection::AtStart(), &patterns);
  for (const auto& f : found) result.found.push_back(f->m_nativePath.substr(rootLength));
  for (const CExcludedEntry& e : result.errors.m_excluded) {
    result.excluded.emplace_back(e.m_nativePath.substr(rootLength) + (e.m_folder ? "/" : ""), e.m_rule);
  }
  result.foldersDone = host.foldersDone;
  return result;
}

const char* const kTree[] = {"a.c",          "form1.Designer.cs", "keep.c",      "lib/x.c",
                             "lib/keep.c",   "src/main.c",        "src/gen/g.c", "src/vendor/v.c",
                             "vendor/w.c",   "vendor/deep/u.c",   "notes.txt",   "docs/a.txt"};

const CExcludePatterns kPatterns = Patterns({"# third-party code", "vendor/", "*.Designer.cs", "lib/",
                                             "!lib/keep.c", "/src/gen", "*.c", "!keep.c", "!main.c",
                                             "docs/"});

const std::vector<std::string> kFound = {"keep.c", "src/main.c"};
// In found order; lib/keep.c stays out with its folder, and files of no
// selected language (notes.txt) are not listed, but folders are.
const std::vector<std::pair<std::string, std::string>> kExcluded = {
    {"a.c", "*.c"},     {"docs/", "docs/"},       {"form1.Designer.cs", "*.Designer.cs"},
    {"lib/", "lib/"},   {"src/gen/", "/src/gen"}, {"src/vendor/", "vendor/"},
    {"vendor/", "vendor/"},
};

}  // namespace

TEST(ExcludeSearchTest, FolderSourceListsWhatItLeavesOutAndDoesNotWalkIt) {
  const TempDir dir;
  for (const char* name : kTree) dir.Write(name, "x\n");
  const Result r = SearchWith(CFolderSource(dir.path()), kPatterns, dir.path().size() + 1);
  EXPECT_EQ(r.found, kFound);
  EXPECT_EQ(r.excluded, kExcluded);
  // Only the root and src were listed: no folder left out was read.
  EXPECT_EQ(r.foldersDone, 2);
}

TEST(ExcludeSearchTest, IndexSourceLeavesOutTheSame) {
  CMemorySource source("mem");
  for (const char* name : kTree) source.Add(name, "x\n");
  const Result r = SearchWith(source, kPatterns, 4);
  EXPECT_EQ(r.found, kFound);
  // Its folders come with their files, and "docs/" is listed though it holds
  // no file of a selected language, as the walk lists it.
  EXPECT_EQ(r.excluded, kExcluded);
}

TEST(ExcludeSearchTest, AnUnreadableFolderLeftOutIsNoError) {
  if (RerunAsNobody()) return;
  const TempDir dir;
  dir.Write("a.c", "");
  dir.Write("shut/b.c", "");
  ASSERT_EQ(chmod((dir.path() + "/shut").c_str(), 0), 0);
  const Result left = SearchWith(CFolderSource(dir.path()), Patterns({"shut/"}), dir.path().size() + 1);
  EXPECT_EQ(left.found, std::vector<std::string>{"a.c"});
  EXPECT_TRUE(left.errors.m_skippedFolders.empty());
  EXPECT_EQ(left.excluded, (std::vector<std::pair<std::string, std::string>>{{"shut/", "shut/"}}));
  // Without the pattern the same folder is an error: the walk would read it.
  const Result walked = SearchWith(CFolderSource(dir.path()), Patterns({"*.h"}), dir.path().size() + 1);
  EXPECT_EQ(walked.errors.m_skippedFolders.size(), 1u);
  chmod((dir.path() + "/shut").c_str(), 0755);
}
