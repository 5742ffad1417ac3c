#include <gtest/gtest.h>
#include <unistd.h>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "diff/Diff.h"
#include "platform/SourceFile.h"
#include "search/FolderSearch.h"
#include "tests/TestSupport.h"

namespace {

// Each character of the text is one key.
std::vector<uint32_t> Keys(std::string_view text) { return {text.begin(), text.end()}; }

// The length of a longest common subsequence, by the textbook table.
uint32_t BruteLcs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  std::vector<uint32_t> row(b.size() + 1, 0), prev(b.size() + 1, 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    std::swap(row, prev);
    for (size_t j = 1; j <= b.size(); ++j) {
      row[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
    }
  }
  return row[b.size()];
}

// The two identities every comparison keeps, bounded or not.
void ExpectInvariants(const CKeyComparison& r, size_t oldCount, size_t newCount) {
  EXPECT_EQ(r.steps.changed + r.steps.deleted, oldCount - r.common);
  EXPECT_EQ(r.steps.changed + r.steps.added, newCount - r.common);
}

std::ostream& operator<<(std::ostream& os, const CDiffSteps& s) {
  return os << "{added " << s.added << ", changed " << s.changed << ", deleted " << s.deleted << "}";
}

struct KeyCase {
  const char* name;
  const char* oldKeys;
  const char* newKeys;
  CDiffSteps steps;  // added, changed, deleted
};

// Steps by the hunk rule over a minimal script; `}` and `;` stand for the
// lines that repeat all over a source file.
const KeyCase kKeyCases[] = {
    {"Same", "abcdef", "abcdef", {0, 0, 0}},
    {"BothEmpty", "", "", {0, 0, 0}},
    {"AllAdded", "", "abc", {3, 0, 0}},
    {"AllDeleted", "abc", "", {0, 0, 3}},
    {"OneChanged", "abcde", "abXde", {0, 1, 0}},
    {"ThreeDeletedOneInserted", "aXYZb", "aWb", {0, 1, 2}},
    {"OneDeletedThreeInserted", "aXb", "aUVWb", {2, 1, 0}},
    {"SeparateHunks", "aXbYc", "abZcW", {1, 1, 1}},
    {"ChangeAtBothEnds", "XabcY", "UabcV", {0, 2, 0}},
    {"InsertOnly", "abc", "aXYbc", {2, 0, 0}},
    {"MovedBlockDown", "ABCDxyz", "xyzABCD", {3, 0, 3}},
    {"AllDifferent", "abc", "XYZW", {1, 3, 0}},
    {"Braces", "}a}b}", "}}}", {0, 0, 2}},
    {"RepeatedLines", ";;;;a;;;;", ";;;;;;;;", {0, 0, 1}},
    // xdiff, even with its minimal option, drops OLD's single B (one line
    // among lines without a partner, with many partners itself) before its
    // search: 0/5/4 with nothing in common.
    {"LoneLineAmongRepeats", "abcdBefgh", "BBBBB", {0, 4, 4}},
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class CompareKeysTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CompareKeysTable, StepsByHunk) {
  const KeyCase& c = GetParam();
  const auto a = Keys(c.oldKeys), b = Keys(c.newKeys);
  const CKeyComparison r = CompareKeys(a, b);
  EXPECT_EQ(r.steps, c.steps);
  EXPECT_EQ(r.common, BruteLcs(a, b));
  EXPECT_FALSE(r.bounded);
  ExpectInvariants(r, a.size(), b.size());
}

INSTANTIATE_TEST_SUITE_P(Diff, CompareKeysTable, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The script is minimal: its common keys are a longest common subsequence.
TEST(CompareKeys, MinimalOnRandomInputs) {
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 5000; ++trial) {
    const uint32_t alphabet = 1 + rng() % 6;
    std::vector<uint32_t> a(rng() % 40), b(rng() % 40);
    for (auto& k : a) k = rng() % alphabet;
    for (auto& k : b) k = rng() % alphabet;
    const CKeyComparison r = CompareKeys(a, b);
    ASSERT_EQ(r.common, BruteLcs(a, b)) << "trial " << trial;
    ASSERT_FALSE(r.bounded);
    ExpectInvariants(r, a.size(), b.size());
  }
}

// An edited copy of a larger sequence of mostly repeated keys (as braces and
// "break;" repeat in code) stays minimal: well within the comparison's limits.
TEST(CompareKeys, MinimalOnRepetitiveFile) {
  std::mt19937 rng(7);
  std::vector<uint32_t> a(3000);
  for (auto& k : a) k = rng() % 3 == 0 ? rng() % 4 : 100 + rng() % 100000;
  std::vector<uint32_t> b = a;
  for (int edit = 0; edit < 400; ++edit) {
    const size_t at = rng() % b.size();
    switch (rng() % 3) {
      case 0: b.erase(b.begin() + static_cast<std::ptrdiff_t>(at)); break;
      case 1: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), rng() % 4); break;
      default: b[at] = rng() % 2 ? rng() % 4 : 200000 + rng() % 1000; break;
    }
  }
  std::rotate(b.begin() + 500, b.begin() + 700, b.begin() + 1200);  // a moved block
  const CKeyComparison r = CompareKeys(a, b);
  EXPECT_FALSE(r.bounded);
  EXPECT_EQ(r.common, BruteLcs(a, b));
  ExpectInvariants(r, a.size(), b.size());
}

// Keys given as any numbers, not only a table's small ones.
TEST(CompareKeys, LargeKeyNumbers) {
  const std::vector<uint32_t> a{7, 0xFFFFFFFFu, 5}, b{0xFFFFFFFFu, 7, 4000000000u};
  const CKeyComparison r = CompareKeys(a, b);
  EXPECT_EQ(r.steps, (CDiffSteps{1, 1, 1}));
  EXPECT_EQ(r.common, 1u);
}

// A large file against a shuffled copy of itself would need a script of two
// million edits: the comparison falls back and says so, quickly.
TEST(CompareKeys, ShuffledMillionLinesAreBounded) {
  std::vector<uint32_t> a(1000000);
  std::iota(a.begin(), a.end(), 0u);
  std::vector<uint32_t> b = a;
  std::shuffle(b.begin(), b.end(), std::mt19937(1));
  const CKeyComparison r = CompareKeys(a, b);
  EXPECT_TRUE(r.bounded);
  EXPECT_EQ(r.common, 1000000u);  // every key has its partner
  EXPECT_EQ(r.steps, (CDiffSteps{0, 0, 0}));
  ExpectInvariants(r, a.size(), b.size());

  // Half of NEW replaced: the multiset match keeps the identities.
  for (size_t i = 0; i < b.size(); i += 2) b[i] += 2000000;
  const CKeyComparison half = CompareKeys(a, b);
  EXPECT_TRUE(half.bounded);
  EXPECT_EQ(half.steps, (CDiffSteps{0, 500000, 0}));
  ExpectInvariants(half, a.size(), b.size());
}

// Large unrelated files: when no line has a partner the minimal script is
// plain and exact; when they share lines all over, the search is too costly
// and gives up once it has spent its budget.
TEST(CompareKeys, LargeUnrelatedFiles) {
  std::mt19937 rng(4);
  std::vector<uint32_t> a(200000), b(150000);
  std::iota(a.begin(), a.end(), 0u);
  std::iota(b.begin(), b.end(), 1000000u);
  const CKeyComparison unique = CompareKeys(a, b);
  EXPECT_FALSE(unique.bounded);
  EXPECT_EQ(unique.steps, (CDiffSteps{0, 150000, 50000}));

  for (auto& k : a) k = rng() % 50;  // braces, "break;" and the like, in any order
  for (auto& k : b) k = rng() % 50;
  const CKeyComparison shared = CompareKeys(a, b, CompareLimits{50'000'000, {}});
  EXPECT_TRUE(shared.bounded);
  ExpectInvariants(shared, a.size(), b.size());
}

// Thousands of keys out of order are still compared in a minimal script;
// a tight budget makes the same pair fall back.
TEST(CompareKeys, ShuffledThousandsStayMinimalWithinBudget) {
  std::vector<uint32_t> a(3000);
  std::iota(a.begin(), a.end(), 0u);
  std::vector<uint32_t> b = a;
  std::shuffle(b.begin(), b.end(), std::mt19937(2));
  b.push_back(5000);
  const CKeyComparison full = CompareKeys(a, b);
  EXPECT_FALSE(full.bounded);
  EXPECT_EQ(full.common, BruteLcs(a, b));
  ExpectInvariants(full, a.size(), b.size());

  std::vector<uint32_t> c = a;
  std::reverse(c.begin() + 100, c.begin() + 200);
  EXPECT_FALSE(CompareKeys(a, c).bounded);
  const CKeyComparison tight = CompareKeys(a, c, CompareLimits{1000, {}});
  EXPECT_TRUE(tight.bounded);
  EXPECT_EQ(tight.steps, (CDiffSteps{0, 0, 0}));
  ExpectInvariants(tight, a.size(), c.size());
}

// Blocks of lines moved within a file: the moved block is deleted and added
// again, whatever the size of the file.
TEST(CompareKeys, MovedBlocks) {
  struct Case {
    uint32_t lines;
    uint32_t from, to;  // the block [from, to) is moved to the end
    CDiffSteps steps;
  };
  const Case cases[] = {
      {3000, 0, 1500, {1500, 0, 1500}},
      {3000, 1000, 2000, {1000, 0, 1000}},
      {30000, 0, 15000, {15000, 0, 15000}},
      {30000, 10000, 14000, {4000, 0, 4000}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> a(c.lines);
    std::iota(a.begin(), a.end(), 0u);
    std::vector<uint32_t> b = a;
    std::rotate(b.begin() + c.from, b.begin() + c.to, b.end());
    const CKeyComparison r = CompareKeys(a, b);
    EXPECT_FALSE(r.bounded) << c.lines << " " << c.from;
    EXPECT_EQ(r.steps, c.steps) << c.lines << " " << c.from;
    EXPECT_EQ(r.common, c.lines - (c.to - c.from));
  }

  // A C-like file, a quarter of its lines braces and the like, its first half
  // moved to the end: repeated lines of the moved half still match.
  std::mt19937 rng(5);
  std::vector<uint32_t> a(3000);
  for (auto& k : a) k = rng() % 4 == 0 ? rng() % 6 : 100 + static_cast<uint32_t>(&k - a.data());
  std::vector<uint32_t> b = a;
  std::rotate(b.begin(), b.begin() + 1500, b.end());
  const CKeyComparison r = CompareKeys(a, b);
  EXPECT_FALSE(r.bounded);
  EXPECT_EQ(r.common, BruteLcs(a, b));
  ExpectInvariants(r, a.size(), b.size());
}

// Pairs of a few hundred keys, close or not, over few or many distinct keys.
TEST(CompareKeys, MinimalOnLargerRandomInputs) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 60; ++trial) {
    const uint32_t alphabet = 2 + rng() % 300;
    std::vector<uint32_t> a(100 + rng() % 400);
    for (auto& k : a) k = rng() % alphabet;
    std::vector<uint32_t> b;
    if (trial % 2 == 0) {
      b.resize(100 + rng() % 400);
      for (auto& k : b) k = rng() % alphabet;
    } else {
      // An edited copy.
      for (uint32_t k : a) {
        if (rng() % 8 != 0) b.push_back(k);
        if (rng() % 8 == 0) b.push_back(rng() % alphabet);
      }
    }
    const CKeyComparison r = CompareKeys(a, b);
    ASSERT_EQ(r.common, BruteLcs(a, b)) << "trial " << trial;
    ASSERT_FALSE(r.bounded);
    ExpectInvariants(r, a.size(), b.size());
  }
}

// Thousands of edits all over a large file: minimal, where a search that
// keeps every path point it makes would have run out of room.
TEST(CompareKeys, ScatteredEditsInLargeFile) {
  std::vector<uint32_t> a(20000);
  std::iota(a.begin(), a.end(), 0u);
  std::vector<uint32_t> b = a;
  // 3,000 neighbours swapped, apart from each other: each costs one match,
  // one key deleted on one side of the other and added on the other side.
  std::mt19937 rng(8);
  std::vector<uint32_t> spots(6000);
  std::iota(spots.begin(), spots.end(), 0u);
  std::shuffle(spots.begin(), spots.end(), rng);
  spots.resize(3000);
  for (uint32_t s : spots) std::swap(b[s * 3 + 1], b[s * 3 + 2]);
  const CKeyComparison r = CompareKeys(a, b);
  EXPECT_FALSE(r.bounded);
  EXPECT_EQ(r.common, 17000u);
  EXPECT_EQ(r.steps, (CDiffSteps{3000, 0, 3000}));
}

// A stop ends the search of a huge pair at once; the steps then mean nothing.
TEST(CompareKeys, StopEndsSearch) {
  std::vector<uint32_t> a(2000000);
  std::iota(a.begin(), a.end(), 0u);
  std::vector<uint32_t> b = a;
  std::rotate(b.begin(), b.begin() + 1000000, b.end());
  int asked = 0;
  CompareLimits limits{UINT64_MAX, [&asked] { return ++asked == 3; }};
  const CKeyComparison r = CompareKeys(a, b, limits);
  EXPECT_TRUE(r.stopped);
  EXPECT_FALSE(r.bounded);
  EXPECT_EQ(asked, 3);
}

TEST(DiffSteps, SumsAndNames) {
  CDiffSteps total{1, 2, 3};
  total += CDiffSteps{10, 20, 30};
  EXPECT_EQ(total, (CDiffSteps{11, 22, 33}));
  EXPECT_EQ(DiffStatusText(DiffStatus::Added), u"追加");
  EXPECT_EQ(DiffStatusText(DiffStatus::Deleted), u"削除");
  EXPECT_EQ(DiffStatusText(DiffStatus::Modified), u"変更");
  EXPECT_EQ(DiffStatusText(DiffStatus::Unchanged), u"同一");
  EXPECT_EQ(DiffStatusName(DiffStatus::Added), "added");
  EXPECT_EQ(DiffStatusName(DiffStatus::Deleted), "deleted");
  EXPECT_EQ(DiffStatusName(DiffStatus::Modified), "modified");
  EXPECT_EQ(DiffStatusName(DiffStatus::Unchanged), "unchanged");
}

// Encodes UTF-8 text in another charset through ICU.
std::string Encode(const char* charset, std::string_view utf8) {
  const std::u16string text = U16(utf8);
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(charset, &err);
  std::string out(text.size() * 8 + 16, '\0');
  const int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                    static_cast<int32_t>(text.size()), &err);
  ucnv_close(cnv);
  EXPECT_TRUE(U_SUCCESS(err)) << charset;
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const char kJapanese[] =
    "/* 集計処理 */\n"
    "int 合計 = 0;  // 初期値\n"
    "char *s = \"表示\";\n"
    "\n"
    "return 合計;\n";

struct FileCase {
  const char* name;
  const char* ext;
  std::string oldBytes;
  std::string newBytes;
  DiffStatus status;
  CDiffSteps steps;  // added, changed, deleted
};

const FileCase kFileCases[] = {
    {"SameBytes", "c", "int a;\nint b;\n", "int a;\nint b;\n", DiffStatus::Unchanged, {}},
    {"CommentOnlyEdit", "c", "int a; // old\n/* note */\nint b;\n",
     "int a; // new text\n/* other\n note */\nint b;\n", DiffStatus::Modified, {}},
    {"Reindented", "c", "if (a) {\nb();\n}\n", "if (a) {\n\t    b();\n}\n", DiffStatus::Modified, {}},
    {"BlankLinesAdded", "c", "int a;\nint b;\n", "int a;\n\n\nint b;\n", DiffStatus::Modified, {}},
    {"TrailingBlanks", "c", "int a;\n", "int a;   \t\n", DiffStatus::Modified, {}},
    // The code text holds no blanks outside literals; inside them they count.
    {"SpacingOutsideLiteral", "c", "a=b+c;\n", "a = b + c;\n", DiffStatus::Modified, {}},
    {"SpacingInsideLiteral", "c", "s = \"a b\";\n", "s = \"a  b\";\n", DiffStatus::Modified,
     {0, 1, 0}},
    {"LineBreaksOnly", "c", "int a;\r\nint b;\r\n", "int a;\nint b;", DiffStatus::Unchanged, {}},
    {"LoneCarriageReturns", "cs", "int a;\rint b;\r", "int a;\nint b;\n", DiffStatus::Unchanged, {}},
    {"ShiftJisToUtf8BomAndLf", "c", Encode("windows-31j", Crlf(kJapanese)),
     "\xEF\xBB\xBF" + std::string(kJapanese), DiffStatus::Unchanged, {}},
    {"EucToUtf16", "h", Encode("EUC-JP", kJapanese), "\xFF\xFE" + Encode("UTF-16LE", kJapanese),
     DiffStatus::Unchanged, {}},
    {"EncodingAndOneLine", "c", Encode("windows-31j", kJapanese),
     "\xEF\xBB\xBF" + std::string(kJapanese).replace(std::string(kJapanese).find("0;"), 1, "1"),
     DiffStatus::Modified, {0, 1, 0}},
    {"CodeChanged", "c", "int a;\nint b;\nint c;\n", "int a;\nint B;\nint c;\n",
     DiffStatus::Modified, {0, 1, 0}},
    {"ThreeDeletedOneInserted", "c", "f();\nx1();\nx2();\nx3();\ng();\n", "f();\ny();\ng();\n",
     DiffStatus::Modified, {0, 1, 2}},
    {"CommentedOut", "c", "a();\nb();\n", "a();\n// b();\n", DiffStatus::Modified, {0, 0, 1}},
    {"Uncommented", "c", "a();\n/* b(); */\n", "a();\nb();\n", DiffStatus::Modified, {1, 0, 0}},
    {"BlockCommentSwallowsCode", "c", "a();\nb();\nc();\n", "a(); /*\nb();\n*/ c();\n",
     DiffStatus::Modified, {0, 0, 1}},
    {"MovedBlock", "cpp", "a();\nb();\nc();\nx();\ny();\n", "x();\ny();\na();\nb();\nc();\n",
     DiffStatus::Modified, {2, 0, 2}},
    {"BreaksAndBraces", "c",
     "switch (k) {\ncase 1:\nf();\nbreak;\ncase 2:\ng();\nbreak;\n}\n",
     "switch (k) {\ncase 1:\nf();\nbreak;\ncase 3:\nh();\nbreak;\ncase 2:\ng();\nbreak;\n}\n",
     DiffStatus::Modified, {3, 0, 0}},
    {"VbCommentEdit", "vb", "Dim a As Integer ' one\n' note\n",
     "Dim a As Integer ' two\n' other note\n", DiffStatus::Modified, {}},
    {"SqlLineChanged", "sql", "SELECT a -- x\nFROM t;\n", "SELECT b -- x\nFROM t;\n",
     DiffStatus::Modified, {0, 1, 0}},
    {"EmptyToCode", "c", "", "int a;\nint b;\n", DiffStatus::Modified, {2, 0, 0}},
    {"CodeToEmpty", "c", "int a;\n", "", DiffStatus::Modified, {0, 0, 1}},
    {"BreakAmongRewrittenLines", "c", "a1();\na2();\na3();\na4();\nbreak;\na5();\na6();\na7();\na8();\n",
     "break;\nbreak;\nbreak;\nbreak;\nbreak;\n", DiffStatus::Modified, {0, 4, 4}},
    // Other languages: a docstring is comment, a template literal code, and
    // a fixed-form COBOL line's sequence numbers are not looked at.
    {"PythonDocstringEdit", "py", "def f():\n    \"\"\"Old doc.\"\"\"\n    return 1\n",
     "def f():\n    \"\"\"New doc,\n    longer.\"\"\"\n    return 1\n", DiffStatus::Modified, {}},
    {"TemplateLiteralLineChanged", "js", "const t = `a\n${x}`; // c\n",
     "const t = `a\n${y}`; // d\n", DiffStatus::Modified, {0, 1, 0}},
    {"CobolSequenceNumbersOnly", "cbl", "000100 MOVE A TO B.\n000200* note\n",
     "000110 MOVE A TO B." + std::string(53, ' ') + "X\n000210* other\n",
     DiffStatus::Modified, {}},
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class DiffFileTable : public ::testing::Test, public ::testing::WithParamInterface<FileCase> {};

// How a pair is read: whole (files of ordinary size), or as a pair too large
// to hold, a piece at a time, and with every line of a few units classified
// in parts as a very long line is. Each must give the same results.
struct ReadMode {
  const char* name;
  uint64_t wholeFileBytes;
  size_t pieceBytes;
  size_t longLineUnits;
};
const ReadMode kReadModes[] = {
    {"whole", CStepCountInfo::kWholeFileBytes, CStepCountInfo::kPieceBytes,
     CLineCounter::kLongLineUnits},
    {"pieces", 0, 5, CLineCounter::kLongLineUnits},
    {"parts", 0, 3, 4},
};

// Counts the two versions of one file as a pair.
TEST_P(DiffFileTable, StatusAndSteps) {
  const FileCase& c = GetParam();
  TempDir dir;
  const std::string name = std::string("f.") + c.ext;
  dir.Write("old/" + name, c.oldBytes);
  dir.Write("new/" + name, c.newBytes);
  for (const ReadMode& mode : kReadModes) {
  SCOPED_TRACE(mode.name);
  CItemFile oldItem(dir.path() + "/old/" + name);
  CItemFile newItem(dir.path() + "/new/" + name);
  CDiffFile entry;
  entry.m_relativePath = name;
  entry.m_old = &oldItem;
  entry.m_new = &newItem;
  CDiffCounter counter;
  counter.SetPieceSizes(mode.wholeFileBytes, mode.pieceBytes, mode.longLineUnits);
  counter.Compare(entry);
  EXPECT_EQ(entry.m_status, c.status);
  EXPECT_EQ(entry.m_steps, c.steps);
  EXPECT_TRUE(entry.m_hasSteps);
  EXPECT_FALSE(entry.m_bounded);
  EXPECT_EQ(oldItem.m_isCounted, 1);
  EXPECT_EQ(newItem.m_isCounted, 1);

  // Each side's record is what counting it alone gives.
  for (const CItemFile* item : {&oldItem, &newItem}) {
    CItemFile alone(item->m_nativePath);
    CStepCountInfo info;
    info.PrepareFile(&alone);
    ASSERT_TRUE(info.CountFile());
    info.StoreResult(&alone);
    EXPECT_EQ(item->m_encoding, alone.m_encoding);
    EXPECT_EQ(item->m_counts.lines, alone.m_counts.lines);
    EXPECT_EQ(item->m_counts.effectiveLines, alone.m_counts.effectiveLines);
    EXPECT_EQ(item->m_counts.effectiveChars, alone.m_counts.effectiveChars);
    EXPECT_EQ(item->m_counts.commentLines, alone.m_counts.commentLines);
    EXPECT_EQ(item->m_counts.commentChars, alone.m_counts.commentChars);
    EXPECT_EQ(item->m_counts.blankLines, alone.m_counts.blankLines);
    EXPECT_EQ(item->m_counts.mixedLines, alone.m_counts.mixedLines);
    EXPECT_EQ(item->m_fileSize, alone.m_fileSize);
  }
  // Every effective line of a side is matched, changed, or added or deleted.
  const uint32_t common = oldItem.m_counts.effectiveLines - entry.m_steps.changed - entry.m_steps.deleted;
  EXPECT_EQ(newItem.m_counts.effectiveLines - entry.m_steps.changed - entry.m_steps.added, common);
  }
}

INSTANTIATE_TEST_SUITE_P(Diff, DiffFileTable, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FileKeysTest : public ::testing::Test {};

// Counting with keys gives CountLines' seven counters and one key per
// effective line, over texts full of the classifier's traps, in every
// language, as UTF-16 and as bytes.
TEST_F(FileKeysTest, CountsAsCountLinesWithOneKeyPerEffectiveLine) {
  const std::vector<std::u16string> pieces{u"/*", u"*/", u"//", u"'", u"--", u"\"", u"\"\"",
                                           u"\\\"", u" ",  u"\t", u"a",  u"b",  u"\n",  u"\r\n",
                                           u"\r",  u"x = 1;", u"\u8868"};
  std::mt19937 rng(11);
  CStepCountInfo counter, plain;
  CKeyTable table;
  auto counts = [](const CStepCountInfo& c) {
    return std::vector<uint32_t>{c.m_counts.lines,    c.m_counts.effectiveLines, c.m_counts.effectiveChars,
                                 c.m_counts.commentLines, c.m_counts.commentChars,   c.m_counts.blankLines,
                                 c.m_counts.mixedLines,   static_cast<uint32_t>(c.m_classifyState.m_openQuote),
                                 static_cast<uint32_t>(c.m_classifyState.m_inBlockComment)};
  };
  auto setUnits = [](CStepCountInfo& c, const std::u16string& text) {
    std::copy(text.begin(), text.end(), c.m_textLines.ReserveUnits(text.size()));
    c.m_textLines.SetUnits(text.size());
  };
  for (int trial = 0; trial < 2000; ++trial) {
    for (const char* ext : {"c", "cpp", "h", "vb", "cs", "sql"}) {
      std::u16string text;
      for (int k = rng() % 60; k > 0; --k) text += pieces[rng() % pieces.size()];
      const CItemFile item(std::string("/virtual/t.") + ext);
      counter.PrepareFile(&item);
      plain.PrepareFile(&item);
      const CSyntax syntax(*counter.m_extInfo);
      setUnits(counter, text);
      setUnits(plain, text);
      table.Clear();
      std::vector<uint32_t> keys;
      CTextSpan span;
      CountText(counter, syntax, &table, &keys, &span);
      EXPECT_FALSE(counter.m_textLines.IsEmpty() && !text.empty());
      ReleaseText(counter);
      plain.CountLines();
      ASSERT_EQ(counts(counter), counts(plain)) << ext << ": " << DisplayToUtf8(text);
      ASSERT_EQ(keys.size(), counter.m_counts.effectiveLines);
      ASSERT_TRUE(counter.m_textLines.IsEmpty());
      // Without keys, the same counts.
      counter.PrepareFile(&item);
      setUnits(counter, text);
      CountText(counter, syntax, nullptr, nullptr);
      ASSERT_EQ(counts(counter), counts(plain));

      if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x80; })) continue;
      const std::string bytes(text.begin(), text.end());
      counter.PrepareFile(&item);
      counter.m_textLines.SetAscii(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      std::vector<uint32_t> byteKeys;
      CountText(counter, syntax, &table, &byteKeys);
      ASSERT_EQ(byteKeys, keys) << ext << ": " << bytes;
      ASSERT_EQ(counts(counter), counts(plain));
    }
  }
}

// Same lines whatever the line breaks and whether the text is bytes or UTF-16.
TEST(SameLines, LineBreaksAndUnits) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"", "", true},          {"", "\n", false},           {"\r\n", "\n", true},
      {"a\nb", "a\r\nb", true}, {"a\rb", "a\nb", true},      {"a\n", "a", true},
      {"a\n\n", "a\n", false},  {"a\r\r\n", "a\n\n", true}, {"a\r\n\r\nb", "a\n\rb", true},
      {"a\nb", "a\nc", false},  {"ab", "a", false},          {"a\nb", "ab", false},
      {"a\n\nb", "a\nb", false}, {" a", "a", false},          {"a\r\n", "a\n\r", false},
  };
  for (const Case& c : cases) {
    for (int kinds = 0; kinds < 4; ++kinds) {
      // Each side as ASCII bytes or as UTF-16.
      CTextLines a, b;
      const std::string bytesA = c.a, bytesB = c.b;
      const std::u16string unitsA(bytesA.begin(), bytesA.end()), unitsB(bytesB.begin(), bytesB.end());
      auto set = [](CTextLines& t, bool bytes, const std::string& s8, const std::u16string& s16) {
        if (bytes) {
          t.SetAscii(reinterpret_cast<const uint8_t*>(s8.data()), s8.size());
        } else {
          std::copy(s16.begin(), s16.end(), t.ReserveUnits(s16.size()));
          t.SetUnits(s16.size());
        }
      };
      set(a, kinds & 1, bytesA, unitsA);
      set(b, kinds & 2, bytesB, unitsB);
      EXPECT_EQ(SameLines(TextSpan(a), TextSpan(b)), c.same)
          << "\"" << c.a << "\" \"" << c.b << "\" kinds " << kinds;
      EXPECT_EQ(SameLines(TextSpan(b), TextSpan(a)), c.same);
    }
    // The digest of a large pair's sides agrees, with the line count, fed
    // whole or a unit at a time, as bytes or as UTF-16.
    auto digest = [](const std::string& text, bool units, size_t step) {
      CSideTap tap;
      std::vector<CHash128> keys;
      tap.Begin(keys);
      const std::u16string wide(text.begin(), text.end());
      for (size_t i = 0; i < text.size(); i += step) {
        const size_t n = std::min(step, text.size() - i);
        if (units) tap.Text(wide.data() + i, n);
        else tap.Text(reinterpret_cast<const uint8_t*>(text.data()) + i, n);
      }
      return tap.Digest();
    };
    auto lines = [](const std::string& text) {
      size_t count = 0;
      SplitLines(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                 [&count](const uint8_t*, size_t) { ++count; });
      return count;
    };
    const bool sameDigest = digest(c.a, false, 64) == digest(c.b, true, 1) &&
                            digest(c.a, true, 1) == digest(c.b, false, 64);
    EXPECT_EQ(sameDigest && lines(c.a) == lines(c.b), c.same) << "\"" << c.a << "\" \"" << c.b << "\"";
  }
}

// Keys are the code text without comments and blanks outside literals.
TEST_F(FileKeysTest, KeysAreCodeText) {
  TempDir dir;
  CStepCountInfo counter;
  CKeyTable table;
  std::vector<uint32_t> keys;
  // As a pair with different lines is counted.
  auto countKeys = [&](CItemFile& item) {
    ASSERT_EQ(LoadSide(counter, item), SideLoad::Loaded);
    const CSyntax syntax(*counter.m_extInfo);
    CountText(counter, syntax, &table, &keys);
    ReleaseText(counter);
  };
  CItemFile a(dir.Write("a.c", "  int a; // c\n\t/* x */ b( \" q \" ) ;\n// only\nint  a;\n"));
  countKeys(a);
  CItemFile b(dir.Write("b.c", "inta;\nb(\" q \");\nb(\" q  \");\n"));
  countKeys(b);
  EXPECT_EQ(keys, (std::vector<uint32_t>{0, 1, 0, 0, 1, 2}));
  EXPECT_EQ(table.Size(), 3u);
}

// The table numbers keys in the order they first come, across batches, and
// tells apart keys whose hashes agree only in the bits that pick a slot.
TEST(KeyTable, NumbersDistinctKeysAcrossBatches) {
  CKeyBatch a, b;
  for (const char16_t* k : {u"x", u"y", u"x", u""}) a.Add(k);
  for (const char16_t* k : {u"y", u"z", u"", u"x"}) b.Add(k);
  CKeyTable table;
  std::vector<uint32_t> na, nb;
  table.Number(a, na);
  table.Number(b, nb);
  EXPECT_EQ(na, (std::vector<uint32_t>{0, 1, 0, 2}));
  EXPECT_EQ(nb, (std::vector<uint32_t>{1, 3, 2, 0}));
  EXPECT_EQ(table.Size(), 4u);

  // Many keys: the index grows while a batch is numbered, and again later.
  CKeyBatch many, again;
  for (int k = 0; k < 50000; ++k) many.Add(U16("key " + std::to_string(k % 20000)));
  for (int k = 0; k < 30000; ++k) again.Add(U16("key " + std::to_string(k)));
  table.Clear();
  std::vector<uint32_t> first, second;
  table.Number(many, first);
  table.Number(again, second);
  EXPECT_EQ(table.Size(), 30000u);
  for (int k = 0; k < 50000; ++k) ASSERT_EQ(first[k], static_cast<uint32_t>(k % 20000));
  for (int k = 0; k < 30000; ++k) ASSERT_EQ(second[k], static_cast<uint32_t>(k));
}

// Reasons for sides that cannot be counted.
TEST_F(FileKeysTest, NotCountedReasons) {
  TempDir dir;
  CStepCountInfo counter;
  CItemFile binary(dir.Write("b.c", std::string("\x01\x02\x00\x03", 4)));
  EXPECT_EQ(LoadSide(counter, binary), SideLoad::NotCounted);
  EXPECT_EQ(binary.m_notCounted, NotCountedReason::Binary);
  CItemFile gone(dir.path() + "/gone.c");
  EXPECT_EQ(LoadSide(counter, gone), SideLoad::NotCounted);
  EXPECT_EQ(gone.m_notCounted, NotCountedReason::Gone);
  CItemFile other(dir.Write("t.txt", "text\n"));
  EXPECT_EQ(LoadSide(counter, other), SideLoad::NotCounted);
  EXPECT_EQ(other.m_notCounted, NotCountedReason::NoLanguage);
  const std::string huge = dir.Write("huge.c", "");
  ASSERT_EQ(truncate(huge.c_str(), off_t{1} << 32), 0);  // sparse: no disk space taken
  CItemFile large(huge);
  EXPECT_EQ(LoadSide(counter, large), SideLoad::NotCounted);
  EXPECT_EQ(large.m_notCounted, NotCountedReason::TooLarge);
}

// Two folders searched, paired and compared whole.
class DiffTreeTest : public ::testing::Test {
 protected:
  class YesHost : public ISearchHost {
   public:
    Signal Poll() override { return Signal::None; }
    bool AskSubfolders() override { return true; }
    void FolderDone() override {}
  };

  CItemFileList Search(const std::string& folder) {
    CItemFileList files;
    CSearchErrors errors;
    YesHost host;
    CFolderSearch::Search(folder, host, files, errors, CLanguageSelection::AtStart());
    return files;
  }

  // Searches OLD and NEW under the test's folder and compares every entry.
  CDiffFileList Run(const std::string& oldName = "old", const std::string& newName = "new") {
    const std::string oldRoot = m_dir.path() + "/" + oldName;
    const std::string newRoot = m_dir.path() + "/" + newName;
    std::filesystem::create_directories(oldRoot);
    std::filesystem::create_directories(newRoot);
    m_old = Search(oldRoot);
    m_new = Search(newRoot + "/");  // with or without the final slash
    CDiffFileList entries = PairFiles(m_old, oldRoot, m_new, newRoot + "/");
    CDiffCounter counter;
    for (CDiffFile& entry : entries) counter.Compare(entry);
    return entries;
  }

  struct Row {
    std::string path;
    DiffStatus status;
    CDiffSteps steps;
    bool operator==(const Row&) const = default;
  };
  static std::vector<Row> Rows(const CDiffFileList& entries) {
    std::vector<Row> rows;
    for (const CDiffFile& e : entries) rows.push_back({e.m_relativePath, e.m_status, e.m_steps});
    return rows;
  }
  friend std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.path << " " << DiffStatusName(r.status) << " " << r.steps;
  }

  TempDir m_dir;
  CItemFileList m_old, m_new;
};

TEST_F(DiffTreeTest, PairsByRelativePathInNewOrderThenOld) {
  m_dir.Write("old/a.c", "int a;\n");
  m_dir.Write("old/gone.c", "x();\ny();\n// c\n");
  m_dir.Write("old/sub/m.cpp", "f();\ng();\n");
  m_dir.Write("old/sub/same.h", "int s;\n");
  m_dir.Write("old/Case.c", "int c;\n");
  m_dir.Write("old/lang.c", "int l;\n");
  m_dir.Write("old/zz.sql", "SELECT 1;\n");
  m_dir.Write("new/a.c", "int a;\r\n");
  m_dir.Write("new/new.cs", "int n;\n\nint m;\n");
  m_dir.Write("new/sub/m.cpp", "f();\nh();\n");
  m_dir.Write("new/sub/same.h", "int s;\n");
  m_dir.Write("new/case.c", "int c;\n");  // another name: letter case counts
  m_dir.Write("new/lang.cpp", "int l;\n");  // renamed to another language
  const CDiffFileList entries = Run();
  using S = DiffStatus;
  EXPECT_EQ(Rows(entries), (std::vector<Row>{
                               {"a.c", S::Unchanged, {}},
                               {"case.c", S::Added, {1, 0, 0}},
                               {"lang.cpp", S::Added, {1, 0, 0}},
                               {"new.cs", S::Added, {2, 0, 0}},
                               {"sub/m.cpp", S::Modified, {0, 1, 0}},
                               {"sub/same.h", S::Unchanged, {}},
                               {"Case.c", S::Deleted, {0, 0, 1}},
                               {"gone.c", S::Deleted, {0, 0, 2}},
                               {"lang.c", S::Deleted, {0, 0, 1}},
                               {"zz.sql", S::Deleted, {0, 0, 1}},
                           }));
  for (const CDiffFile& e : entries) {
    EXPECT_TRUE(e.m_hasSteps) << e.m_relativePath;
    EXPECT_EQ(e.m_old == nullptr, e.m_status == S::Added);
    EXPECT_EQ(e.m_new == nullptr, e.m_status == S::Deleted);
    for (const CItemFile* side : {e.m_old, e.m_new}) {
      if (side != nullptr) {
        EXPECT_EQ(side->m_isCounted, 1) << e.m_relativePath;
      }
    }
  }
}

TEST_F(DiffTreeTest, FileOnOneSideFolderOnTheOther) {
  m_dir.Write("old/x.c", "int x;\n");
  m_dir.Write("new/x.c/y.c", "int y;\n");
  EXPECT_EQ(Rows(Run()), (std::vector<Row>{{"x.c/y.c", DiffStatus::Added, {1, 0, 0}},
                                           {"x.c", DiffStatus::Deleted, {0, 0, 1}}}));
}

TEST_F(DiffTreeTest, SameFolderOnBothSidesIsAllUnchanged) {
  m_dir.Write("tree/a.c", "int a;\n");
  m_dir.Write("tree/b/bin.c", std::string("\x01\x00\x02", 3));
  m_dir.Write("tree/b/c.vb", "Dim c\n");
  const CDiffFileList entries = Run("tree", "tree");
  ASSERT_EQ(entries.size(), 3u);
  for (const CDiffFile& e : entries) {
    EXPECT_EQ(e.m_status, DiffStatus::Unchanged) << e.m_relativePath;
    EXPECT_EQ(e.m_steps, CDiffSteps{});
  }
  // The binary file is listed, not counted on either side, without steps.
  EXPECT_EQ(entries[1].m_relativePath, "b/bin.c");
  EXPECT_FALSE(entries[1].m_hasSteps);
  EXPECT_EQ(entries[1].m_old->m_notCounted, NotCountedReason::Binary);
  EXPECT_EQ(entries[1].m_new->m_notCounted, NotCountedReason::Binary);
  EXPECT_EQ(entries[1].m_old->m_isCounted, 0);
}

TEST_F(DiffTreeTest, OneSideEmpty) {
  m_dir.Write("new/a.c", "int a;\nint b;\n");
  m_dir.Write("new/s/b.h", "// only a comment\n");
  EXPECT_EQ(Rows(Run()), (std::vector<Row>{{"a.c", DiffStatus::Added, {2, 0, 0}},
                                           {"s/b.h", DiffStatus::Added, {0, 0, 0}}}));
  EXPECT_EQ(Rows(Run("new", "old")),
            (std::vector<Row>{{"a.c", DiffStatus::Deleted, {0, 0, 2}},
                              {"s/b.h", DiffStatus::Deleted, {0, 0, 0}}}));
}

// Sides that cannot be counted stay listed, with their reasons and no steps.
TEST_F(DiffTreeTest, UncountedSides) {
  m_dir.Write("old/bin.c", std::string("\x01\x00\x02", 3));
  m_dir.Write("new/bin.c", std::string("\x01\x00\x03", 3));
  m_dir.Write("old/became-binary.c", "int a;\n");
  m_dir.Write("new/became-binary.c", std::string("\x05\x00", 2));
  ASSERT_EQ(symlink("/nonexistent/target", (m_dir.path() + "/old/link.c").c_str()), 0);
  m_dir.Write("new/link.c", "int a;\n");
  m_dir.Write("new/added-bin.h", std::string("\x02\x00", 2));
  const CDiffFileList entries = Run();
  ASSERT_EQ(entries.size(), 4u);
  const CDiffFile& addedBin = entries[0];
  EXPECT_EQ(addedBin.m_relativePath, "added-bin.h");
  EXPECT_EQ(addedBin.m_status, DiffStatus::Added);
  EXPECT_FALSE(addedBin.m_hasSteps);
  EXPECT_EQ(addedBin.m_new->m_notCounted, NotCountedReason::Binary);

  const CDiffFile& became = entries[1];
  EXPECT_EQ(became.m_status, DiffStatus::Modified);
  EXPECT_FALSE(became.m_hasSteps);
  EXPECT_EQ(became.m_old->m_notCounted, NotCountedReason::None);
  EXPECT_EQ(became.m_old->m_isCounted, 1);
  EXPECT_EQ(became.m_old->m_counts.effectiveLines, 1u);
  EXPECT_EQ(became.m_new->m_notCounted, NotCountedReason::Binary);
  EXPECT_EQ(became.m_new->m_isCounted, 0);

  const CDiffFile& bin = entries[2];
  EXPECT_EQ(bin.m_status, DiffStatus::Modified);
  EXPECT_FALSE(bin.m_hasSteps);

  const CDiffFile& link = entries[3];
  EXPECT_EQ(link.m_relativePath, "link.c");
  EXPECT_EQ(link.m_status, DiffStatus::Modified);
  EXPECT_EQ(link.m_old->m_notCounted, NotCountedReason::Gone);
  EXPECT_EQ(link.m_new->m_isCounted, 1);
}

// A file on one side only, below a folder the other side could not read (in
// part or whole), may well be on that side: it is neither added nor deleted,
// adds no steps, and carries the folder. Everything else keeps its status.
TEST_F(DiffTreeTest, OneSidedFilesBelowAnUnreadFolderAreNotCompared) {
  m_dir.Write("new/a.c", "int a;\n");
  m_dir.Write("old/b/both.c", "int x;\n");
  m_dir.Write("new/b/both.c", "int x;\nint y;\n");  // found in a folder listed in part: compared
  m_dir.Write("old/b/gone.c", "int g;\n");
  m_dir.Write("new/c/d/new.c", "int n;\nint m;\n");
  m_dir.Write("new/cc/x.c", "int x;\n");  // its name only starts like the unread "c"
  m_dir.Write("old/gone.c", "int q;\n");
  const std::string oldRoot = m_dir.path() + "/old", newRoot = m_dir.path() + "/new/";
  m_old = Search(oldRoot);
  m_new = Search(newRoot);
  CSearchErrors oldErrors, newErrors;
  oldErrors.m_skippedFolders = {{oldRoot + "/c", EACCES}};
  newErrors.m_skippedFolders = {{newRoot + "b", EIO}};
  CDiffFileList entries = PairFiles(m_old, oldRoot, m_new, newRoot);
  MarkUnreadFolders(entries, oldErrors, oldRoot, newErrors, newRoot);
  CDiffCounter counter;
  for (CDiffFile& entry : entries) counter.Compare(entry);
  EXPECT_EQ(Rows(entries), (std::vector<Row>{{"a.c", DiffStatus::Added, {1, 0, 0}},
                                             {"b/both.c", DiffStatus::Modified, {1, 0, 0}},
                                             {"c/d/new.c", DiffStatus::NotCompared, {}},
                                             {"cc/x.c", DiffStatus::Added, {1, 0, 0}},
                                             {"b/gone.c", DiffStatus::NotCompared, {}},
                                             {"gone.c", DiffStatus::Deleted, {0, 0, 1}}}));
  // The side it has is counted (NEW's count sheet lists it); its steps are unknown.
  const CDiffFile& notCompared = entries[2];
  EXPECT_FALSE(notCompared.m_hasSteps);
  EXPECT_EQ(notCompared.m_new->m_isCounted, 1);
  EXPECT_EQ(notCompared.m_new->m_counts.effectiveLines, 2u);
  EXPECT_EQ(NotComparedText(notCompared),
            U16("旧側のフォルダーを読み込めません: " + oldRoot + "/c: アクセス権がありません"));
  EXPECT_EQ(NotComparedText(entries[4]).rfind(U16("新側のフォルダーを読み込めません: " + newRoot + "b: "), 0), 0u);
  EXPECT_EQ(NotComparedText(entries[0]), u"");
  EXPECT_EQ(DiffStatusText(DiffStatus::NotCompared), u"比較不可");
  EXPECT_EQ(DiffStatusName(DiffStatus::NotCompared), "not_compared");

  // OLD's root unread, whole or in part: no file only in NEW is added.
  CSearchErrors rootWhole, rootInPart;
  rootWhole.m_folderError = EACCES;
  rootInPart.m_skippedFolders = {{oldRoot, EIO}};
  for (const CSearchErrors* rootErrors : {&rootWhole, &rootInPart}) {
    CDiffFileList again = PairFiles(m_old, oldRoot, m_new, newRoot);
    MarkUnreadFolders(again, *rootErrors, oldRoot, {}, newRoot);
    std::vector<std::string> statuses;
    for (const CDiffFile& e : again) statuses.push_back(e.m_relativePath + " " + std::string(DiffStatusName(e.m_status)));
    EXPECT_EQ(statuses, (std::vector<std::string>{"a.c not_compared", "b/both.c unchanged",
                                                  "c/d/new.c not_compared", "cc/x.c not_compared",
                                                  "b/gone.c deleted", "gone.c deleted"}));
    EXPECT_EQ(NotComparedText(again[0]).rfind(U16("旧側のフォルダーを読み込めません: " + oldRoot + ": "), 0), 0u);
  }
}

// A huge file against a shuffled copy, through files: bounded and flagged.
TEST_F(DiffTreeTest, HugeShuffledFileIsBounded) {
  std::vector<uint32_t> order(300000);
  std::iota(order.begin(), order.end(), 0u);
  std::string oldText, newText;
  for (uint32_t n : order) oldText += "v" + std::to_string(n) + ";\n";
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (uint32_t n : order) newText += "v" + std::to_string(n) + ";\n";
  newText += "extra;\n";
  m_dir.Write("old/big.c", oldText);
  m_dir.Write("new/big.c", newText);
  const CDiffFileList entries = Run();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].m_status, DiffStatus::Modified);
  EXPECT_TRUE(entries[0].m_bounded);
  EXPECT_EQ(entries[0].m_steps, (CDiffSteps{1, 0, 0}));
}

TEST(DiffFolders, MissingFolders) {
  TempDir dir;
  const std::string file = dir.Write("file.c", "x\n");
  EXPECT_EQ(CheckDiffFolders(dir.path(), dir.path()), DiffFolderError::None);
  EXPECT_EQ(CheckDiffFolders(dir.path() + "/none", dir.path()), DiffFolderError::OldMissing);
  EXPECT_EQ(CheckDiffFolders(dir.path(), dir.path() + "/none"), DiffFolderError::NewMissing);
  EXPECT_EQ(CheckDiffFolders(file, dir.path()), DiffFolderError::OldMissing);
  EXPECT_EQ(CheckDiffFolders(dir.path() + "/a", dir.path() + "/b"), DiffFolderError::OldMissing);
}

}  // namespace

// Sample pairs in tests/diff-cases/NAME/{old,new}.EXT, the expected result
// in the first line of each, a comment: "expect: STATUS a=N c=N d=N" (steps
// added, changed, deleted).
TEST_F(DiffTreeTest, SamplePairs) {
  const std::filesystem::path root = VELMORA_TEST_DIR "/diff-cases";
  int cases = 0;
  for (const auto& folder : std::filesystem::directory_iterator(root)) {
    std::string oldPath, newPath;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      const std::string stem = file.path().stem().string();
      (stem == "old" ? oldPath : newPath) = file.path().string();
    }
    SCOPED_TRACE(folder.path().filename().string());
    std::ifstream in(newPath);
    std::string header;
    std::getline(in, header);
    char status[16] = {};
    unsigned added = 0, changed = 0, deleted = 0;
    const size_t at = header.find("expect: ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(header.c_str() + at, "expect: %15s a=%u c=%u d=%u", status, &added, &changed,
                          &deleted),
              4);
    for (const ReadMode& mode : kReadModes) {
      SCOPED_TRACE(mode.name);
      CItemFile oldItem(oldPath), newItem(newPath);
      CDiffFile entry;
      entry.m_old = &oldItem;
      entry.m_new = &newItem;
      CDiffCounter counter;
      counter.SetPieceSizes(mode.wholeFileBytes, mode.pieceBytes, mode.longLineUnits);
      counter.Compare(entry);
      EXPECT_EQ(DiffStatusName(entry.m_status), status);
      EXPECT_EQ(entry.m_steps, (CDiffSteps{added, changed, deleted}));
      EXPECT_TRUE(entry.m_hasSteps);
    }
    ++cases;
  }
  EXPECT_GE(cases, 10);
}

// A stop ends a large pair part-way: the pieces of each side stop being read
// once the probe says so, however much of the files is left.
TEST_F(DiffTreeTest, StopEndsALargePairPartWay) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "int v" + std::to_string(i) + ";\n";
  CItemFile oldItem(m_dir.Write("old/big.c", text));
  CItemFile newItem(m_dir.Write("new/big.c", "int first;\n" + text));
  CDiffFile entry;
  entry.m_old = &oldItem;
  entry.m_new = &newItem;
  CDiffCounter counter;
  counter.SetPieceSizes(0, 1024);  // about 1,400 pieces a side
  int polls = 0;
  counter.m_stopped = [&polls] { return ++polls > 10; };
  counter.Compare(entry);
  EXPECT_LT(polls, 20);
  EXPECT_EQ(oldItem.m_isCounted, 0);
}

// Files compared by their bytes (sides that cannot be counted): sparse files
// of a gigabyte are compared without reading their holes, and a byte that
// differs, in data or against a hole, is found.
TEST(SameFileBytes, SparseFilesAndDifferences) {
  TempDir dir;
  auto sparse = [&dir](const std::string& name, off_t at, const std::string& data) {
    const std::string path = dir.Write(name, "");
    EXPECT_EQ(truncate(path.c_str(), off_t{1} << 30), 0);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f << data;
    return path;
  };
  const std::string a = sparse("a.c", 5 << 20, "int x;");
  const std::string b = sparse("b.c", 5 << 20, "int x;");
  const std::string c = sparse("c.c", 5 << 20, "int y;");
  const std::string d = sparse("d.c", 9 << 20, "int x;");
  const std::string zeros = sparse("z.c", 5 << 20, std::string(6, '\0'));
  const std::string hole = sparse("h.c", 0, "");
  auto same = [](const std::string& x, const std::string& y,
                 const std::function<bool()>& stopped = {}) {
    CSourceFile fx, fy;
    EXPECT_TRUE(fx.Open(x, nullptr, false));
    EXPECT_TRUE(fy.Open(y, nullptr, false));
    return SameFileBytes(fx, fy, stopped);
  };
  EXPECT_TRUE(same(a, b));
  EXPECT_FALSE(same(a, c));
  EXPECT_FALSE(same(a, d));
  EXPECT_FALSE(same(a, hole));
  EXPECT_TRUE(same(zeros, hole));  // written zeros against a hole
  EXPECT_FALSE(same(a, dir.Write("short.c", "int x;")));
  int polls = 0;
  EXPECT_FALSE(same(a, b, [&polls] { return ++polls > 1; }));
}
