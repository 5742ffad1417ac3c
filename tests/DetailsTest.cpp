// Which lines a comparison counted: the hunks of a modified pair always hold
// exactly its steps, each line where the file has it.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diff/Diff.h"
#include "tests/DetailsPair.h"
#include "tests/TestSupport.h"

namespace {

// The file's lines as written (LF breaks, no final empty line).
std::vector<std::string> PhysicalLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::u16string Ascii16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Compares a pair with details on and checks what holds for every pair: the
// detail lines of each kind add up to the entry's steps and each hunk's
// steps; a changed line pairs an OLD and a NEW line, an added one only NEW's,
// a deleted one only OLD's; each side's lines ascend. With the texts, each
// line's text is the file's line of that number. Returns the details.
CFileDetails CheckPair(const std::string& oldPath, const std::string& newPath, const std::string* oldText = nullptr,
                       const std::string* newText = nullptr, uint64_t maxWork = 0) {
  CDetailsSpool spool;
  CItemFile oldItem(oldPath), newItem(newPath);
  CDiffFile entry;
  entry.m_old = &oldItem;
  entry.m_new = &newItem;
  CDiffCounter counter;
  counter.SetDetails(&spool);
  if (maxWork != 0) counter.m_limits.maxWork = maxWork;
  counter.Compare(entry);
  CFileDetails details;
  if (entry.m_status != DiffStatus::Modified) {
    EXPECT_EQ(entry.m_details.size, 0u);
    return details;
  }
  EXPECT_TRUE(spool.Get(entry.m_details, details));
  CDiffSteps lines;
  const std::vector<std::string> oldLines = oldText ? PhysicalLines(*oldText) : std::vector<std::string>{};
  const std::vector<std::string> newLines = newText ? PhysicalLines(*newText) : std::vector<std::string>{};
  uint32_t lastOld = 0, lastNew = 0;
  for (const CDetailHunk& hunk : details.hunks) {
    CDiffSteps inHunk;
    for (const CDetailLine& line : hunk.lines) {
      switch (line.kind) {
        case DetailKind::Added: ++inHunk.added; break;
        case DetailKind::Changed: ++inHunk.changed; break;
        case DetailKind::Deleted: ++inHunk.deleted; break;
      }
      EXPECT_EQ(line.oldLine != 0, line.kind != DetailKind::Added);
      EXPECT_EQ(line.newLine != 0, line.kind != DetailKind::Deleted);
      if (line.oldLine != 0) {
        EXPECT_GE(line.oldLine, hunk.oldStart);
        EXPECT_LT(line.oldLine, hunk.oldStart + hunk.oldCount);
        if (oldText != nullptr) {
          EXPECT_LE(line.oldLine, oldLines.size());
          if (line.oldLine <= oldLines.size()) {
            EXPECT_EQ(line.oldText, Ascii16(oldLines[line.oldLine - 1]));
          }
        }
      }
      if (line.newLine != 0) {
        EXPECT_GE(line.newLine, hunk.newStart);
        EXPECT_LT(line.newLine, hunk.newStart + hunk.newCount);
        if (newText != nullptr) {
          EXPECT_LE(line.newLine, newLines.size());
          if (line.newLine <= newLines.size()) {
            EXPECT_EQ(line.newText, Ascii16(newLines[line.newLine - 1]));
          }
        }
      }
    }
    EXPECT_EQ(inHunk, hunk.steps);
    lines += inHunk;
    // Changed lines first, then the rest; each side ascending across hunks.
    for (const CDetailLine& line : hunk.lines) {
      if (line.oldLine != 0 && line.kind == DetailKind::Changed) {
        EXPECT_GT(line.oldLine, lastOld);
        lastOld = line.oldLine;
      }
      if (line.newLine != 0 && line.kind == DetailKind::Changed) {
        EXPECT_GT(line.newLine, lastNew);
        lastNew = line.newLine;
      }
    }
    for (const CDetailLine& line : hunk.lines) {
      if (line.kind == DetailKind::Deleted) {
        EXPECT_GT(line.oldLine, lastOld);
        lastOld = line.oldLine;
      }
      if (line.kind == DetailKind::Added) {
        EXPECT_GT(line.newLine, lastNew);
        lastNew = line.newLine;
      }
    }
  }
  EXPECT_EQ(lines, entry.m_steps);
  EXPECT_EQ(entry.m_details.lines, uint64_t{lines.added} + lines.changed + lines.deleted);
  return details;
}

// Every sample pair of tests/diff-cases: other encodings, CR LF, literals
// across lines, comment marks in strings.
TEST(DetailsTest, SamplePairsDetailTheirSteps) {
  int cases = 0;
  for (const auto& folder : std::filesystem::directory_iterator(VELMORA_TEST_DIR "/diff-cases")) {
    std::string oldPath, newPath;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      (file.path().stem() == "old" ? oldPath : newPath) = file.path().string();
    }
    SCOPED_TRACE(folder.path().filename().string());
    CheckPair(oldPath, newPath);
    ++cases;
  }
  EXPECT_GE(cases, 10);
}

// A small C file of lines drawn from `random`: code, comments, blanks, code
// with a comment, block comments over several lines, strings holding comment
// marks.
std::string RandomFile(std::mt19937& random) {
  static const char* const kLines[] = {
      "int a;", "int b;", "x = 1;", "x = 2;", "return x;", "}", "{", "", "   ", "// note", "/* one */",
      "y = 3; // why", "y = 3; // because", "s = \"/* not a comment */\";", "/* open", "still comment */ z = 4;",
      "f(a, b);", "\tint a;",
  };
  std::uniform_int_distribution<int> count(0, 14), pick(0, std::size(kLines) - 1);
  std::string text;
  const int n = count(random);
  for (int i = 0; i < n; ++i) text += std::string(kLines[pick(random)]) + "\n";
  return text;
}

// The same file with a few lines deleted, inserted or replaced.
std::string Edited(const std::string& text, std::mt19937& random) {
  std::vector<std::string> lines = PhysicalLines(text);
  std::uniform_int_distribution<int> edits(1, 4), kind(0, 2);
  const int n = edits(random);
  for (int e = 0; e < n; ++e) {
    const std::string fresh = RandomFile(random);
    const std::vector<std::string> more = PhysicalLines(fresh);
    const size_t at = lines.empty() ? 0 : std::uniform_int_distribution<size_t>(0, lines.size() - 1)(random);
    switch (kind(random)) {
      case 0:
        if (!lines.empty()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case 1:
        if (!more.empty()) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), more[0]);
        break;
      default:
        if (!lines.empty() && !more.empty()) lines[at] = more[0];
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Random pairs from a seeded generator, compared minimally and, with almost
// no work allowed, by the bounded comparison.
TEST(DetailsTest, RandomPairsDetailTheirSteps) {
  TempDir dir;
  std::mt19937 random(20261216);
  int modified = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string a = RandomFile(random);
    const std::string b = i % 4 == 0 ? RandomFile(random) : Edited(a, random);
    const std::string oldPath = dir.Write("old.c", a);
    const std::string newPath = dir.Write("new.c", b);
    SCOPED_TRACE("pair " + std::to_string(i) + "\n--- old\n" + a + "--- new\n" + b);
    CheckPair(oldPath, newPath, &a, &b);
    CheckPair(oldPath, newPath, &a, &b, /*maxWork=*/1);
    modified += a != b;
  }
  EXPECT_GT(modified, 300);
}

// The lines and spans of a hand-made pair: a comment-only change, a blank
// line added and a comment reflowed are not there; a line whose code and
// comment both changed is; a line continuing a block comment counts as a
// physical line.
TEST(DetailsTest, HunksOfAHandMadePair) {
  TempDir dir;
  const std::string a = kDetailsOld;
  const std::string b = kDetailsNew;
  const CFileDetails details =
      CheckPair(dir.Write("o.c", a), dir.Write("n.c", b), &a, &b);
  ASSERT_EQ(details.hunks.size(), 3u);
  const CDetailHunk& changed = details.hunks[0];
  EXPECT_EQ((std::vector<uint32_t>{changed.oldStart, changed.oldCount, changed.newStart, changed.newCount}),
            (std::vector<uint32_t>{4, 1, 6, 1}));
  EXPECT_EQ(changed.steps, (CDiffSteps{0, 1, 0}));
  ASSERT_EQ(changed.lines.size(), 1u);
  EXPECT_EQ(changed.lines[0].oldText, u"int b = 1;      // 4 old note");
  EXPECT_EQ(changed.lines[0].newText, u"int b = 2;      // 6 new note");
  const CDetailHunk& deleted = details.hunks[1];
  // "int d;" gone after NEW's line 7 ("int c;").
  EXPECT_EQ((std::vector<uint32_t>{deleted.oldStart, deleted.oldCount, deleted.newStart, deleted.newCount}),
            (std::vector<uint32_t>{6, 1, 7, 0}));
  EXPECT_EQ(deleted.steps, (CDiffSteps{0, 0, 1}));
  const CDetailHunk& added = details.hunks[2];
  EXPECT_EQ((std::vector<uint32_t>{added.oldStart, added.oldCount, added.newStart, added.newCount}),
            (std::vector<uint32_t>{7, 0, 9, 1}));
  EXPECT_EQ(added.lines[0].newText, u"int f;");
}

// A pair read in pieces (files above 16 MiB) keeps no text to list: it has
// its steps and no details, which the outputs show as such.
TEST(DetailsTest, APairReadInPiecesHasNone) {
  TempDir dir;
  CDetailsSpool spool;
  CItemFile oldItem(dir.Write("o.c", "int a;\nint b;\n")), newItem(dir.Write("n.c", "int a;\nint c;\n"));
  CDiffFile entry;
  entry.m_old = &oldItem;
  entry.m_new = &newItem;
  CDiffCounter counter;
  counter.SetDetails(&spool);
  counter.SetPieceSizes(0, 5);
  counter.Compare(entry);
  EXPECT_EQ(entry.m_status, DiffStatus::Modified);
  EXPECT_EQ(entry.m_steps, (CDiffSteps{0, 1, 0}));
  EXPECT_EQ(entry.m_details.size, 0u);
}

// The spool gives back what it was given, texts of any length and code
// units included, and several files' details side by side.
TEST(DetailsTest, SpoolGivesBackEachFile) {
  CDetailsSpool spool;
  CFileDetails one, two;
  one.hunks.push_back({1, 2, 3, 4, {1, 2, 3}, {{DetailKind::Changed, 1, 3, u"int x;", u"int \U0001F600;"}}});
  two.hunks.push_back({5, 0, 6, 1, {1, 0, 0}, {{DetailKind::Added, 0, 6, u"", std::u16string(100000, u'x')}}});
  const CDetailsRef a = spool.Put(one), b = spool.Put(two);
  CFileDetails back;
  ASSERT_TRUE(spool.Get(b, back));
  ASSERT_EQ(back.hunks.size(), 1u);
  EXPECT_EQ(back.hunks[0].lines[0].newText.size(), 100000u);
  EXPECT_EQ(back.hunks[0].newStart, 6u);
  ASSERT_TRUE(spool.Get(a, back));
  EXPECT_EQ(back.hunks[0].lines[0].newText, u"int \U0001F600;");
  EXPECT_EQ(back.Steps(), (CDiffSteps{1, 2, 3}));
  EXPECT_EQ(a.lines, 1u);
  EXPECT_FALSE(spool.Get(CDetailsRef{}, back));
}

}  // namespace
