// The exclusion patterns: each case was checked against git's own answer
// (`git check-ignore --no-index`, and `git status --ignored` for folders).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/ExcludePatterns.h"
#include "tests/TestSupport.h"

namespace {

// One row: the pattern lines go through Make, then path is asked about. The folder flag counts
// because a pattern ending in "/" leaves out folders alone: "build/" excludes build as a folder
// and keeps it as a file.
struct Case {
  const char* patterns;  // lines separated by "\n"
  const char* path;
  bool folder;
  bool excluded;
};

const Case kCases[] = {
    {"*.log", "a.log", false, true},
    {"*.log", "dir/a.log", false, true},
    {"*.log", "a.log.txt", false, false},
    {"/build", "build", true, true},
    {"/build", "src/build", true, false},
    {"build/", "build", false, false},
    {"build/", "build", true, true},
    {"build/", "src/build", true, true},
    {"doc/*.txt", "doc/a.txt", false, true},
    {"doc/*.txt", "doc/sub/a.txt", false, false},
    {"doc/*.txt", "x/doc/a.txt", false, false},
    {"**/foo", "foo", false, true},
    {"**/foo", "a/b/foo", false, true},
    {"abc/**", "abc/x/y", false, true},
    {"abc/**", "abc/sub", true, true},
    {"abc/**", "abc", true, false},  // only what is inside: "!abc/keep.c" still works
    {"a/**/b", "a/b", false, true},
    {"a/**/b", "a/x/b", false, true},
    {"a/**/b", "a/x/y/b", false, true},
    {"a/**/b", "a/xb", false, false},
    {"**/a/**/b", "x/a/b", false, true},
    {"**", "a/b/c", false, true},
    {"?.c", "a.c", false, true},
    {"?.c", "ab.c", false, false},
    {"[a-c].c", "b.c", false, true},
    {"[a-c].c", "d.c", false, false},
    {"[!a-c].c", "d.c", false, true},
    {"[!a-c].c", "a.c", false, false},
    {"[^a].c", "a.c", false, false},
    {"[]a]", "]", false, true},
    {"[]a]", "a", false, true},
    {"[[:digit:]]*", "1abc", false, true},
    {"x[", "x[", false, false},  // an unclosed set matches nothing
    {"*.C", "a.c", false, false},
    {"*.c\n!keep.c", "keep.c", false, false},
    {"*.c\n!keep.c", "x.c", false, true},
    {"!keep.c\n*.c", "keep.c", false, true},  // the later pattern wins
    {"\\#notes", "#notes", false, true},
    {"# a comment\n\n", "# a comment", false, false},
    {"\\!x", "!x", false, true},
    {"\\*.c", "*.c", false, true},
    {"\\*.c", "x.c", false, false},
    {"foo\\ ", "foo ", false, true},
    {"foo   ", "foo", false, true},
    {"a/*", "a/b", true, true},
    {"a/*", "a/b/c", false, false},  // below a folder the pattern leaves out: the walk's question
    {"foo**bar", "fooxbar", false, true},
    {"foo**bar", "foo/bar", false, false},
    {"*", "a/b", false, true},
    {"/*.c", "x.c", false, true},
    {"/*.c", "d/x.c", false, false},
    {"b/", "a/b", true, true},
    {"a/b/", "a/b", true, true},
    {"*.cs\r", "x.cs", false, true},  // a pattern file written on Windows
};

// Feeds AddLine one view per line, without the "\n" but with a "\r" left on, so the "*.cs\r" row
// tests AddLine itself. The views point into the argument, which callers pass as a temporary, so
// the returned patterns must not depend on it.
CExcludePatterns Make(const std::string& lines) {
  CExcludePatterns patterns;
  size_t start = 0;
  for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
    patterns.AddLine(std::string_view(lines).substr(start, end - start));
  }
  // What follows the last newline is a line too, even when empty: "# a comment\n\n" gives the
  // comment and two empty lines.
  patterns.AddLine(std::string_view(lines).substr(start));
  return patterns;
}

}  // namespace

// A null answer means the path stays in. Which pattern decided is left to the next test.
TEST(ExcludePatternsTest, MatchesAsGitDoes) {
  for (const Case& c : kCases) {
    const CExcludePatterns patterns = Make(c.patterns);
    EXPECT_EQ(patterns.Excluding(c.path, c.folder) != nullptr, c.excluded)
        << "patterns [" << c.patterns << "] path " << c.path << (c.folder ? "/" : "");
  }
}

// Excluding points to the pattern as written, slashes included. For a/keep.g.cs the later
// "!keep.g.cs" overrides "*.g.cs", so the answer is null and there is no text to read.
TEST(ExcludePatternsTest, NamesThePatternThatDecided) {
  const CExcludePatterns patterns = Make("*.g.cs\n/vendor/\n!keep.g.cs\n  \n#x");
  ASSERT_NE(patterns.Excluding("a/b.g.cs", false), nullptr);
  EXPECT_EQ(*patterns.Excluding("a/b.g.cs", false), "*.g.cs");
  EXPECT_EQ(*patterns.Excluding("vendor", true), "/vendor/");
  EXPECT_EQ(patterns.Excluding("a/keep.g.cs", false), nullptr);
  // Comments and blank lines add no pattern.
  EXPECT_TRUE(Make("# only\n\n   ").Empty());
}

// The file starts with a UTF-8 mark and has CR LF endings. Were either kept as part of the first
// line, "*.tmp" would not match x.tmp.
TEST(ExcludePatternsTest, ReadsAPatternFile) {
  const TempDir dir;
  const std::string path = dir.Write("patterns", "\xEF\xBB\xBF*.tmp\r\n# x\r\n\r\n!keep.tmp\n");
  CExcludePatterns patterns;
  std::string error;
  ASSERT_TRUE(patterns.AddFile(path, error));
  EXPECT_NE(patterns.Excluding("x.tmp", false), nullptr);
  EXPECT_EQ(patterns.Excluding("keep.tmp", false), nullptr);
  EXPECT_FALSE(patterns.AddFile(dir.path() + "/missing", error));
  EXPECT_FALSE(error.empty());
}

TEST(ExcludePatternsTest, ReadsTheDialogsField) {
  CExcludePatterns patterns;
  patterns.AddField(" vendor/ ;*.g.cs;;  a\\ b.c  x\\;y.c !keep.g.cs");
  EXPECT_NE(patterns.Excluding("vendor", true), nullptr);
  EXPECT_NE(patterns.Excluding("src/x.g.cs", false), nullptr);
  EXPECT_EQ(patterns.Excluding("keep.g.cs", false), nullptr);
  EXPECT_NE(patterns.Excluding("a b.c", false), nullptr);
  EXPECT_NE(patterns.Excluding("x;y.c", false), nullptr);
  EXPECT_EQ(patterns.Excluding("a", false), nullptr);
  CExcludePatterns none;
  none.AddField(" ; ;");
  EXPECT_TRUE(none.Empty());
}
