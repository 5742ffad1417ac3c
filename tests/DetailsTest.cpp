// Which lines a comparison counted: the hunks of a modified pair always hold
// exactly its steps, each line where the file has it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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
// line's text is the file's line of that number. With `pieces`, both files
// are read in pieces of that many bytes, as files too large to read whole
// are. Returns the details.
CFileDetails CheckPair(const std::string& oldPath, const std::string& newPath, const std::string* oldText = nullptr,
                       const std::string* newText = nullptr, uint64_t maxWork = 0, size_t pieces = 0) {
  CDetailsSpool spool;
  CItemFile oldItem(oldPath), newItem(newPath);
  CDiffFile entry;
  entry.m_old = &oldItem;
  entry.m_new = &newItem;
  CDiffCounter counter;
  counter.SetDetails(&spool);
  if (maxWork != 0) counter.m_limits.maxWork = maxWork;
  if (pieces != 0) counter.SetPieceSizes(0, pieces);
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

// The details as one text, to compare two of them and show the difference.
std::string Dump(const CFileDetails& details) {
  std::ostringstream out;
  for (const CDetailHunk& hunk : details.hunks) {
    out << "@@ -" << hunk.oldStart << ',' << hunk.oldCount << " +" << hunk.newStart << ',' << hunk.newCount
        << " +" << hunk.steps.added << " ~" << hunk.steps.changed << " -" << hunk.steps.deleted << '\n';
    for (const CDetailLine& line : hunk.lines) {
      out << DetailKindName(line.kind) << ' ' << line.oldLine << ' ' << line.newLine << " [";
      for (const std::u16string* text : {&line.oldText, &line.newText}) {
        for (char16_t c : *text) {
          if (c >= 0x20 && c < 0x7F) out << static_cast<char>(c);
          else out << "\\u" << std::hex << static_cast<int>(c) << std::dec;
        }
        out << "] [";
      }
      out << "\n";
    }
  }
  return out.str();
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
    const CFileDetails whole = CheckPair(oldPath, newPath, &a, &b);
    CheckPair(oldPath, newPath, &a, &b, /*maxWork=*/1);
    // Read in pieces of a few bytes, the same pair has the same details.
    EXPECT_EQ(Dump(CheckPair(oldPath, newPath, &a, &b, 0, 3 + i % 5)), Dump(whole));
    CheckPair(oldPath, newPath, &a, &b, /*maxWork=*/1, /*pieces=*/4);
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

// Pairs read in pieces (files above 16 MiB), here of a few bytes: the same
// details as the pair read whole, the texts decoded from each side's own
// encoding and line breaks.
TEST(DetailsTest, PairsReadInPiecesDetailAsWhole) {
  const std::string sjisOld = Encode("windows-31j", U16("int a; // 日本\nint b = 1; // 表示\nint c;\n"));
  const std::string sjisNew = Encode("windows-31j", U16("int a; // 日本語\nint b = 2; // 表示\nint c;\nint 予定;\n"));
  const std::string utf16 = "\xFF\xFE" + Encode("UTF-16LE", U16("int a;\r\nint b = 3; // 変更\r\nint c;\r\n"));
  struct Case {
    const char* name;
    std::string oldText, newText;
    const char* dump;  // of the details, the same whole and in pieces
  };
  const Case cases[] = {
      {"changed", "int a;\nint b;\nint c;\n", "int a;\nint x;\nint c;\n",
       "@@ -2,1 +2,1 +0 ~1 -0\nchanged 2 2 [int b;] [int x;] [\n"},
      {"runs added and deleted", "int a;\nint b;\nint c;\nint d;\n// end\n",
       "int a;\nint n1;\nint n2;\n\nint n3;\nint d;\n// end\n",
       "@@ -2,2 +2,4 +1 ~2 -0\nchanged 2 2 [int b;] [int n1;] [\nchanged 3 3 [int c;] [int n2;] [\n"
       "added 0 5 [] [int n3;] [\n"},
      {"comment only", "int a; // one\n/* x */\n", "int a; // two\n/* y */\n\n", ""},
      {"CR, CR LF and LF", "int a;\rint b;\rint c;\r", "int a;\r\nint b;\r\nint z;\r\n",
       "@@ -3,1 +3,1 +0 ~1 -0\nchanged 3 3 [int c;] [int z;] [\n"},
      {"Shift_JIS", sjisOld, sjisNew,
       "@@ -2,1 +2,1 +0 ~1 -0\nchanged 2 2 [int b = 1; // \\u8868\\u793a] [int b = 2; // \\u8868\\u793a] [\n"
       "@@ -3,0 +4,1 +1 ~0 -0\nadded 0 4 [] [int \\u4e88\\u5b9a;] [\n"},
      {"UTF-16 against UTF-8", "int a;\nint b = 3; // 変更\nint d;\n", utf16,
       "@@ -3,1 +3,1 +0 ~1 -0\nchanged 3 3 [int d;] [int c;] [\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string oldPath = dir.Write("o.c", c.oldText), newPath = dir.Write("n.c", c.newText);
    const std::string whole = Dump(CheckPair(oldPath, newPath));
    EXPECT_EQ(whole, c.dump);
    for (size_t pieces : {1, 2, 5, 64}) EXPECT_EQ(Dump(CheckPair(oldPath, newPath, nullptr, nullptr, 0, pieces)), whole);
  }
}

// A source whose files give the next of their versions each time one is
// opened (the last one again once all were given); a version without bytes
// cannot be opened.
class CChangingSource : public ISource {
 public:
  void Add(const std::string& id, std::vector<std::optional<std::string>> versions) {
    m_files[id] = std::move(versions);
  }
  const std::string& Root() const override { return m_root; }
  ISearchHost::Signal List(ISearchHost&, const std::function<void(CSourceEntry&)>&, CSearchErrors&) const override {
    return ISearchHost::Signal::None;
  }
  std::unique_ptr<ISourceOpener> NewOpener() const override { return std::make_unique<Opener>(*this); }

 private:
  class Opener : public ISourceOpener, public ISourceReader {
   public:
    explicit Opener(const CChangingSource& source) : m_source(source) {}
    bool Open(const std::string& id, Lock) override {
      m_bytes = nullptr;
      m_at = 0;
      const auto found = m_source.m_files.find(id);
      if (found == m_source.m_files.end()) return false;
      size_t& opened = m_source.m_opened[id];
      const auto& version = found->second[std::min(opened++, found->second.size() - 1)];
      if (!version) return false;
      m_bytes = &*version;
      return true;
    }
    ISourceReader& Reader() override { return *this; }
    void Forget() override {}
    uint64_t Size() const override { return m_bytes != nullptr ? m_bytes->size() : 0; }
    int64_t ModifiedTime() const override { return 1700000000; }
    int64_t ReadAll(uint8_t* buffer, size_t n) override {
      if (m_bytes == nullptr) return -1;
      const size_t take = std::min(n, m_bytes->size() - m_at);
      std::memcpy(buffer, m_bytes->data() + m_at, take);
      m_at += take;
      return static_cast<int64_t>(take);
    }
    bool Rewind() override {
      m_at = 0;
      return true;
    }
    void Close() override { m_bytes = nullptr; }
    ReadFailure LastFailure() const override { return m_bytes == nullptr ? ReadFailure::Open : ReadFailure::None; }
    int Error() const override { return m_bytes == nullptr ? ENOENT : 0; }

   private:
    const CChangingSource& m_source;
    const std::string* m_bytes = nullptr;
    size_t m_at = 0;
  };
  std::string m_root = "/mem";
  std::map<std::string, std::vector<std::optional<std::string>>> m_files;
  mutable std::map<std::string, size_t> m_opened;
};

// A side read in pieces that is not the same when it is read again for the
// texts of its lines (changed, re-encoded or gone) keeps its steps and gets
// no details, said so; the same bytes again give the details.
TEST(DetailsTest, ASideChangedBetweenThePassesHasNoDetails) {
  const std::string before = "int a;\nint b;\nint c;\n";
  struct Case {
    const char* name;
    std::optional<std::string> again;
    bool details;
  };
  const Case cases[] = {
      {"the same", before, true},
      {"a line changed", "int a;\nint B;\nint c;\n", false},
      {"a comment added", "int a;\nint b;\nint c; // c\n", false},
      {"the same lines in UTF-16", "\xFF\xFE" + Encode("UTF-16LE", U16(before)), false},
      {"gone", std::nullopt, false},
  };
  for (const Case& c : cases) {
    for (bool onOld : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (onOld ? " on OLD" : " on NEW"));
      // OLD's file is opened to see that it is too large to read whole,
      // then counted, then read again; NEW's (OLD's being larger) counted,
      // then read again.
      CChangingSource oldSource, newSource;
      if (onOld) oldSource.Add("/mem/o.c", {before, before, c.again});
      else oldSource.Add("/mem/o.c", {before, c.again});
      newSource.Add("/mem/o.c", {"int a;\nint x;\nint c;\n"});
      CItemFile oldItem("/mem/o.c"), newItem("/mem/o.c");
      CDiffFile entry;
      entry.m_old = &oldItem;
      entry.m_new = &newItem;
      if (!onOld) std::swap(entry.m_old, entry.m_new);
      CDetailsSpool spool;
      CDiffCounter counter;
      counter.SetSources(onOld ? &oldSource : &newSource, onOld ? &newSource : &oldSource);
      counter.SetDetails(&spool);
      counter.SetPieceSizes(0, 4);
      counter.Compare(entry);
      EXPECT_EQ(entry.m_status, DiffStatus::Modified);
      EXPECT_EQ(entry.m_steps, (CDiffSteps{0, 1, 0}));
      CFileDetails details;
      EXPECT_EQ(spool.Get(entry.m_details, details), c.details);
      if (c.details) {
        EXPECT_EQ(Dump(details), onOld ? "@@ -2,1 +2,1 +0 ~1 -0\nchanged 2 2 [int b;] [int x;] [\n"
                                       : "@@ -2,1 +2,1 +0 ~1 -0\nchanged 2 2 [int x;] [int b;] [\n");
      } else {
        EXPECT_EQ(details.gap, DetailsGap::Changed);
        EXPECT_TRUE(details.hunks.empty());
      }
    }
  }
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

// Without a temporary file (here $TMPDIR names no folder) the details are
// held in memory up to a bound; the files past it have none, and say why.
TEST(DetailsTest, SpoolInMemoryIsBounded) {
  const char* was = std::getenv("TMPDIR");
  const std::string saved = was != nullptr ? was : "";
  setenv("TMPDIR", "/nonexistent-velmora-folder", 1);
  CDetailsSpool spool(/*memoryBytes=*/1000);
  if (was != nullptr) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_TRUE(spool.InMemory());
  CFileDetails small, large;
  small.hunks.push_back({1, 1, 1, 1, {0, 1, 0}, {{DetailKind::Changed, 1, 1, u"int a;", u"int b;"}}});
  large.hunks.push_back({1, 0, 1, 1, {1, 0, 0}, {{DetailKind::Added, 0, 1, u"", std::u16string(1000, u'x')}}});
  const CDetailsRef kept = spool.Put(small), over = spool.Put(large);
  CFileDetails back;
  EXPECT_TRUE(spool.Get(kept, back));
  EXPECT_EQ(back.hunks.size(), 1u);
  EXPECT_EQ(over.size, 0u);
  EXPECT_FALSE(spool.Get(over, back));
  EXPECT_EQ(back.gap, DetailsGap::NoTempFile);
  EXPECT_TRUE(spool.Get(spool.Put(small), back));  // what still fits is kept
}

}  // namespace
