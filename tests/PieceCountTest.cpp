// Counting a file in pieces gives what counting it whole gives. The pieces
// are made tiny (1 to 64 bytes) and every line longer than a unit is
// classified in parts, so that every cut a large file can have is met: inside
// CR LF, inside a multi-byte character or a UTF-16 unit, inside an ISO-2022-JP
// escape sequence, just before a zero byte, inside every token and literal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/StepCountInfo.h"
#include "platform/SourceFile.h"
#include "tests/CountText.h"
#include "tests/MemorySource.h"
#include "tests/TestSupport.h"

// Under AddressSanitizer and ThreadSanitizer an allocation that cannot be met
// must come back as a null pointer, as it does without them, for the
// out-of-memory test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

struct Outcome {
  int32_t counted = 0;
  NotCountedReason reason = NotCountedReason::None;
  std::u16string encoding;
  Counts counts;
  uint32_t size = 0;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{counted " << o.counted << ", reason " << static_cast<int>(o.reason) << ", "
            << DisplayToUtf8(o.encoding) << ", " << o.counts << ", size " << o.size << "}";
}

class PieceCountTest : public ::testing::Test {
 protected:
  static Outcome Count(CStepCountInfo& info, const std::string& path) {
    CItemFile item(path);
    info.PrepareFile(&item);
    item.m_isCounted = 0;
    info.CountInto(&item);
    return {item.m_isCounted, item.m_notCounted, std::u16string(item.EncodingName()), item.m_counts,
            item.m_fileSize};
  }
  Outcome Whole(const std::string& path) { return Count(m_whole, path); }
  Outcome Pieces(const std::string& path, size_t piece, size_t longLine = 1) {
    m_pieces.SetPieceSizes(0, piece, longLine);
    return Count(m_pieces, path);
  }
  // Every piece size from 1 to `maxPiece`, each with every line in parts and
  // with lines held whole, gives what the whole file gives.
  void ExpectPiecesAgree(const std::string& path, size_t maxPiece = 64) {
    const Outcome whole = Whole(path);
    for (size_t piece = 1; piece <= maxPiece; ++piece) {
      ASSERT_EQ(Pieces(path, piece), whole) << "pieces of " << piece << ", lines in parts";
      ASSERT_EQ(Pieces(path, piece, CLineCounter::kLongLineUnits), whole) << "pieces of " << piece;
    }
  }

  TempDir m_dir;
  CStepCountInfo m_whole;
  CStepCountInfo m_pieces;
};

// The same text in every encoding the detection knows, marks included.
std::vector<std::pair<const char*, std::string>> InEveryEncoding(const std::u16string& text) {
  return {{"sjis", Encode("windows-31j", text)},
          {"euc", Encode("EUC-JP", text)},
          {"jis", Encode("ISO-2022-JP", text)},
          {"utf8", "\xEF\xBB\xBF" + Encode("UTF-8", text)},
          {"utf16le", "\xFF\xFE" + Encode("UTF-16LE", text)},
          {"utf16be", "\xFE\xFF" + Encode("UTF-16BE", text)}};
}

TEST_F(PieceCountTest, ClassifierTrapsInEveryLanguageAndEncoding) {
  const struct {
    const char* ext;
    const char* text;
  } cases[] = {
      {"c", "char *s = \"a\\\\\"; // x \\\r\n/* open\r\n  still */ x = '\\'';\r\n"
            "\"C:\\\\dir\\\\\" y;\n"
            "\"open at the end\\\n  goes on\" z; /* \"not a literal\" */ w;\r\r\n\t \n"},
      {"cpp", "auto r = R\"xy(a )\" \")xy\" b; // c\nu8R\"(\n)\" z\nR\"abc\n"
              "LR\"12345678901234567(x)\" FOOR\"x\" uR\"(a\n\n  b)\" /* c */ d;\n"
              "x = R\"-(漢)-\"; y = U'表'; // 表示\n"},
      {"h", "#define A \"x\" /* a\n   b */\n// only\n  \t  \ntemplate<int N> struct S {};\n"},
      {"cs", "s = @\"a\\\" b\"\" c\" + $@\"x\" // d\n@$\"y\n\nz\" + @ \"w\";\n/* a */ /* b */\n"},
      {"vb", "x = \"a\"\"b\" ' comment\n'only\nREM not a comment here\ny = \"表\" ' 表\n"},
      {"sql", "select 'a''b' -- c\n/* d */ x\n/* e\n-- f */ 'g\nh' -- i\n"},
      // Blanks a line ends in: not counted, whatever is open at the end.
      {"c", "x \"abc   \n  def\" /* ghi   \n jkl */ // mno   \n   \t\n"},
      // Lines longer than any piece, and than the classifier looks.
      {"cpp", "   int a = 1; /* a long comment that goes on and on and on */ int b = \"x y z\"; "
              "R\"delim(raw text ) still raw )delim\" // and a comment to the end          \n"
              "\t\t\t\"a literal that runs on past the end of the line with its blanks          \n"
              "   that ends here\" x; /* and a comment that runs on past its line too        \n"
              "   and ends here */                                                        \n"},
      // What the other languages carry from line to line, with blanks at
      // the ends of lines that a literal or comment is open across.
      {"kt", "/* /* */   \n */ x /* /* */ */\n"},
      {"java", "s = \"\"\"   \n  a \\\"\"\" b   \n  \"\"\";\n"},
      {"js", "`a ${ {b: `c   \n   d`} }   \n` // e   \n'open   \nx\n"},
      {"py", "\"\"\"doc   \n  more   \"\"\"  x = '''a''' # c   \n   '''  \n'''\n"},
      {"sh", "cat <<EOF   \n  body   \n   EOF   \necho $# # c\n"},
      {"rb", "=begin   \n x   \n=end   \ny = <<~A\n  t  \n  A\n"},
      {"php", "#[A] # c\n$x = <<< \"T\"   \n  t   \n  T;\n"},
      {"cbl", "000100 MOVE A TO B.                                                       XXXX\n"
              "      *comment                                                           ZZZZ\n"
              "       >>SOURCE FORMAT FREE                                                  \n"
              "*> c   \nMOVE A TO B. *> d\n>>SOURCE FIXED\n123456 CODE\n"},
  };
  for (const auto& c : cases) {
    for (const auto& [name, bytes] : InEveryEncoding(U16(c.text))) {
      SCOPED_TRACE(std::string(c.ext) + " " + name + ": " + c.text);
      const std::string path = m_dir.Write(std::string("t.") + c.ext, bytes);
      ASSERT_EQ(Whole(path).counted, 1);
      ExpectPiecesAgree(path);
    }
  }
}

// Every sample file counts alike whole and in pieces, its lines in parts.
TEST_F(PieceCountTest, SamplesCountAlikeInPieces) {
  const std::filesystem::path samples = std::filesystem::path(VELMORA_TEST_DIR) / "samples";
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    SCOPED_TRACE(entry.path().filename().string());
    ExpectPiecesAgree(entry.path().string(), 16);
  }
}

// The engine counts whatever reader its source gives: bytes that are not on
// disk count as the same bytes in a file do, whole and in pieces, the second
// pass of a piece count reading the entry again from the start; an entry the
// source cannot open is not counted, with the reason it gave.
TEST_F(PieceCountTest, SourceReadersCountAsFilesDo) {
  const std::string text = Encode("windows-31j", U16("int a; // 表示\r\n/* b\r\n */ c;\r\n\r\n"));
  CMemorySource source("mem:");
  source.Add("t.c", text);
  source.Add("denied.c", std::nullopt);
  const Outcome onDisk = Whole(m_dir.Write("t.c", text));
  ASSERT_EQ(onDisk.counted, 1);
  m_whole.SetSource(&source);
  m_pieces.SetSource(&source);
  EXPECT_EQ(Whole("mem:/t.c"), onDisk);
  EXPECT_EQ(source.m_rewinds.load(), 0);  // read once, whole
  EXPECT_EQ(Pieces("mem:/t.c", 5), onDisk);
  EXPECT_EQ(source.m_rewinds.load(), 2);  // detection, then decoding, each from the start
  const Outcome denied = Whole("mem:/denied.c");
  EXPECT_EQ(denied.counted, 0);
  EXPECT_EQ(denied.reason, NotCountedReason::NoPermission);
  // Without a source again, paths are files.
  m_whole.SetSource(nullptr);
  EXPECT_EQ(Whole("mem:/t.c").reason, NotCountedReason::Gone);
}

TEST_F(PieceCountTest, DecodingTrapsAtEveryCut) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"Shift_JIS trail byte 5C",
       "\"\x95\x5C\" x = '\\\\'; \"\x95\x5C\x95\x5C\"\r\n\x95\x5C\x95\x5C\\\n"},
      {"Shift_JIS bad trail, lone lead last", "\x82\x20!\n\x82\xA0\x82"},
      {"Shift_JIS control characters", "\x82\xA0\x1A\x1C\x7F\nx\x1A;\n"},
      {"Shift_JIS zero byte", std::string("a;\r\n\x82\xA0;\0b\nc;\n", 12)},
      {"zero byte after CR", std::string("a;\r\0\nb\n", 7)},
      {"CR LF at every place", "\r\n\r\r\n\n\r\ra\r\nb\rc\n\r"},
      {"CR last", "a\r"},
      {"EUC-JP", "\xA4\xA2\xA4\xA2\n\x8E\xB1\x8F\xB0\xA1 \xA4\xA2\r\n\xA4"},
      {"ISO-2022-JP", "x\x1B(B\x1B$B$\"$$\x1B(B\r\n\x1B$B$\"\x1B(J\\\x1B(By\n\x1B$@$\"\x1B(B"},
      {"ISO-2022-JP zero byte", std::string("\x1B$B$\"\x1B(B\n\x1B$B$\0\"\x1B(B\n", 17)},
      {"UTF-8", "\xEF\xBB\xBF\xE3\x81\x82\xF0\x9F\x98\x80\r\n\xC0\x80x\n\xE3\x81"},
      {"UTF-8 zero byte", std::string("\xEF\xBB\xBF\xE3\x81\x82\n\xE3\x81\0\x82\nx", 13)},
      {"UTF-8 mark only", "\xEF\xBB\xBF"},
      {"UTF-16LE", std::string("\xFF\xFE\x42\x30\r\0\n\0\x3D\xD8\x00\xDE\r\0b\0", 16)},
      {"UTF-16LE odd byte", std::string("\xFF\xFE" "a\0\n\0b", 7)},
      {"UTF-16LE zero unit", std::string("\xFF\xFE" "a\0\n\0\0\0b\0", 10)},
      {"UTF-16BE", std::string("\xFE\xFF\x30\x42\0\r\0\n\xD8\x3D\xDE\x00\0\r", 14)},
      {"UTF-16BE odd byte", std::string("\xFE\xFF\0a\0\n\0", 7)},
      {"UTF-16 mark only", "\xFF\xFE"},
      {"binary", std::string("int x;\0\0", 8)},
      {"binary late", "int x;\nint y;\n\x01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPiecesAgree(m_dir.Write("d.c", c.bytes));
  }
}

// Texts made of the characters and tokens that steer the classifier and the
// decoders, with lines of every length, in every encoding and language.
TEST_F(PieceCountTest, RandomTextsAgree) {
  const std::u16string tokens[] = {
      u"\"", u"'", u"\\", u"/", u"*", u"-", u"//", u"/*", u"*/", u"--", u"R\"", u"u8R\"d(",
      u")d\"", u"R\"(", u")\"", u"@\"", u"$@\"", u"\"\"", u"''", u"(", u")", u" ", u"   ",
      u"\t", u"\r", u"\n", u"\r\n", u"x", u"ab", u"R", u"L", u"u8", u"漢", u"表", u"Ａ", u";",
      u"          ", u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"};
  const char* const exts[] = {"c", "cpp", "h", "vb", "cs", "sql"};
  std::mt19937 rng(77);
  for (int round = 0; round < 60; ++round) {
    std::u16string text;
    const size_t count = rng() % 120;
    for (size_t k = 0; k < count; ++k) text += tokens[rng() % std::size(tokens)];
    const std::string ext = exts[round % 6];
    for (const auto& [name, bytes] : InEveryEncoding(text)) {
      SCOPED_TRACE(ext + " " + name + ": " + DisplayToUtf8(text));
      const std::string path = m_dir.Write("r." + ext, bytes);
      const Outcome whole = Whole(path);
      for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, 1 + rng() % 64, size_t{4096}}) {
        ASSERT_EQ(Pieces(path, piece, 1 + rng() % 3), whole) << "pieces of " << piece;
      }
    }
  }
  // Random bytes: detection in pieces, every decoder on bad input.
  const std::string alphabet = "\"'/*-\\ \t\r\nab\x1B$(B\x82\xA0\x95\x5C\xA4\xFF\xFE\xEF\xBB\xBF";
  for (int round = 0; round < 200; ++round) {
    std::string bytes(rng() % 200, '\0');
    for (char& b : bytes) {
      b = (rng() % 4 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    }
    SCOPED_TRACE(::testing::PrintToString(bytes));
    const std::string path = m_dir.Write(std::string("b.") + exts[round % 6], bytes);
    const Outcome whole = Whole(path);
    for (size_t piece : {size_t{1}, 1 + rng() % 16, 1 + rng() % 64}) {
      ASSERT_EQ(Pieces(path, piece, 1 + rng() % 40), whole) << "pieces of " << piece;
    }
  }
}

TEST_F(PieceCountTest, LegacyTextWithoutAsciiForLongerThanAPiece) {
  // No byte below 80 for many pieces: the converter takes pieces cut
  // anywhere, inside characters too, and must still give what the whole gives.
  std::u16string text = u"x = \"";
  for (int k = 0; k < 300; ++k) text += k % 7 == 0 ? u'ｱ' : u'漢';
  text += u"\";\n// ";
  for (int k = 0; k < 50; ++k) text += u'表';
  for (const char* charset : {"windows-31j", "EUC-JP"}) {
    SCOPED_TRACE(charset);
    const std::string path = m_dir.Write("k.c", Encode(charset, text) + "\n" + "\x82");
    const Outcome whole = Whole(path);
    ASSERT_EQ(whole.counts.lines, 3u);
    for (size_t piece : {1, 2, 3, 5, 16, 64, 100}) {
      ASSERT_EQ(Pieces(path, piece), whole) << "pieces of " << piece;
    }
  }
  const std::string path = m_dir.Write("k.c", "\xEF\xBB\xBF" + Encode("UTF-8", text));
  const Outcome whole = Whole(path);
  for (size_t piece : {1, 2, 3, 5, 16, 64, 100}) {
    ASSERT_EQ(Pieces(path, piece), whole) << "pieces of " << piece;
  }
}

TEST_F(PieceCountTest, LongLinesAreNotHeldWhole) {
  // A 3 MB line of code, a literal and comments, with blanks at both ends,
  // counted in the default pieces: the line is classified in parts.
  std::string line = "   \t";
  while (line.size() < (size_t{3} << 20)) line += "a = \"x  y\" + b; /* c */ ";
  line += "   \"open";
  line += std::string(100000, ' ');
  const std::string bytes = line + "\r\n" + line;
  const std::string path = m_dir.Write("long.c", bytes);
  m_pieces.SetPieceSizes(0, CStepCountInfo::kPieceBytes);
  const Outcome pieces = Count(m_pieces, path);
  EXPECT_EQ(pieces, Whole(path));
  EXPECT_EQ(pieces.counts.lines, 2u);
  EXPECT_EQ(pieces.size, bytes.size());
}

// A read function that runs `g_change` first when its call number comes.
int g_calls = 0;
int g_changeAt = 0;
std::function<void()> g_change;
ssize_t ChangingRead(int fd, void* buffer, size_t n) {
  if (++g_calls == g_changeAt && g_change) g_change();
  return ::read(fd, buffer, n);
}

// Fails the call numbered g_changeAt as a disk would.
ssize_t FailingRead(int fd, void* buffer, size_t n) {
  if (++g_calls == g_changeAt) {
    errno = EIO;
    return -1;
  }
  return ::read(fd, buffer, n);
}

// Delivers line breaks from any file, never reaching an end.
ssize_t EndlessRead(int, void* buffer, size_t n) {
  std::fill_n(static_cast<char*>(buffer), n, '\n');
  return static_cast<ssize_t>(n);
}

// Sets the read function for one scope.
class ReadHook {
 public:
  explicit ReadHook(CSourceFile::ReadFunction f, int changeAt = 0,
                    std::function<void()> change = {}) {
    g_calls = 0;
    g_changeAt = changeAt;
    g_change = std::move(change);
    CSourceFile::SetReadFunction(f);
  }
  ~ReadHook() {
    CSourceFile::SetReadFunction(nullptr);
    g_change = nullptr;
  }
  ReadHook(const ReadHook&) = delete;
  ReadHook& operator=(const ReadHook&) = delete;
};

void AppendTo(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

TEST_F(PieceCountTest, FileThatChangesWhileCountedIsCountedAsRead) {
  // 40 lines of 7 bytes read 16 at a time: the first pass's reads are calls
  // 1 to 18, the second pass's 19 to 36. Neither pass reads past the size
  // the file had when it was opened.
  std::string text;
  for (int k = 0; k < 40; ++k) text += "int x;\n";
  const std::string path = m_dir.path() + "/changing.c";
  auto truncateTo = [&path](off_t size) {
    return [&path, size] { ASSERT_EQ(truncate(path.c_str(), size), 0); };
  };
  auto append = [&path] { AppendTo(path, "more;\nmore;\n"); };
  // Another file's bytes in its place, from the start: UTF-16 in a file
  // found to be ASCII, and a zero byte.
  auto rewrite = [&path](std::string bytes) {
    return [&path, bytes] {
      FILE* f = fopen(path.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    };
  };
  const struct {
    const char* name;
    int changeAt;
    std::function<void()> change;
    uint32_t size;
    uint32_t lines;
  } cases[] = {
      {"shrinks during the first pass", 5, truncateTo(100), 100, 15},
      {"shrinks between the passes", 19, truncateTo(100), 100, 15},
      {"shrinks during the second pass", 25, truncateTo(100), 100, 15},
      {"emptied during the second pass", 25, truncateTo(0), 96, 14},
      {"grows during the first pass", 3, append, 280, 40},
      {"grows during the second pass", 30, append, 280, 40},
      {"rewritten between the passes", 19, rewrite(std::string("\xFF\xFE" "a\0\n\0", 6)), 280, 1},
      {"a zero byte written during the second pass", 30, rewrite(std::string(200, '\0')), 280, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_dir.Write("changing.c", text);
    Outcome pieces;
    {
      ReadHook hook(&ChangingRead, c.changeAt, c.change);
      pieces = Pieces(path, 16);
    }
    EXPECT_EQ(pieces.counted, 1);
    EXPECT_EQ(pieces.size, c.size);
    if (c.lines != 0) {
      EXPECT_EQ(pieces.counts.lines, c.lines);
    }
    EXPECT_EQ(pieces.encoding, u"SHIFT-JIS");
  }
}

TEST_F(PieceCountTest, ReadErrorInEitherPassLeavesTheFileNotCounted) {
  std::string text;
  for (int k = 0; k < 40; ++k) text += "int x;\n";
  const std::string path = m_dir.Write("bad.c", text);
  for (int failAt : {1, 10, 19, 30, 36}) {
    SCOPED_TRACE(failAt);
    Outcome pieces;
    CItemFile item(path);
    {
      ReadHook hook(&FailingRead, failAt);
      m_pieces.SetPieceSizes(0, 16);
      m_pieces.PrepareFile(&item);
      m_pieces.CountInto(&item);
    }
    EXPECT_EQ(item.m_isCounted, 0);
    EXPECT_EQ(item.NotCountedText(), u"読み込みエラー: Input/output error");
    EXPECT_EQ(item.m_fileSize, 0u);
    // The next file is counted as if nothing had happened.
    EXPECT_EQ(Pieces(path, 16), Whole(path));
  }
}

TEST_F(PieceCountTest, EndlessFileIsReadUpToItsSize) {
  const std::string path = m_dir.Write("endless.c", std::string(1000, ' '));
  Outcome pieces;
  {
    ReadHook hook(&EndlessRead);
    pieces = Pieces(path, 64);
  }
  EXPECT_EQ(pieces.counted, 1);
  EXPECT_EQ(pieces.size, 1000u);
  EXPECT_EQ(pieces.counts.lines, 1000u);
}

// Reads "x;\n" over and over up to g_virtualSize bytes from the descriptor's
// position on, whatever the file holds: a file whose status tells no size,
// as /proc files do, that a rewind starts again.
size_t g_virtualSize = 0;
size_t g_lastAt = 0;
bool g_readAgain = false;  // a read went back to the start
ssize_t VirtualRead(int fd, void* buffer, size_t n) {
  const auto at = static_cast<size_t>(lseek(fd, 0, SEEK_CUR));
  if (at == 0 && g_lastAt > 0) g_readAgain = true;
  g_lastAt = at;
  const size_t k = at >= g_virtualSize ? 0 : std::min({n, g_virtualSize - at, size_t{4093}});
  for (size_t i = 0; i < k; ++i) static_cast<char*>(buffer)[i] = "x;\n"[(at + i) % 3];
  lseek(fd, static_cast<off_t>(k), SEEK_CUR);
  return static_cast<ssize_t>(k);
}

TEST_F(PieceCountTest, FileWithoutSizeIsCountedInPiecesOnceItIsFoundLarge) {
  const std::string path = m_dir.Write("nosize.c", "");
  const struct {
    size_t bytes;
    bool inPieces;
  } cases[] = {{100, false}, {64 << 10, false}, {(64 << 10) + 1, true}, {size_t{3} << 20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    g_virtualSize = c.bytes;
    ReadHook hook(&VirtualRead);
    const Outcome whole = Whole(path);
    EXPECT_EQ(whole.size, c.bytes);
    EXPECT_EQ(whole.counts.lines, (c.bytes + 2) / 3);
    // Above 64 KiB in pieces: the first read (64 KiB) is found to be not
    // all, and the file is read again from its start.
    m_pieces.SetPieceSizes(64 << 10, 1000);
    g_readAgain = false;
    g_lastAt = 0;
    EXPECT_EQ(Count(m_pieces, path), whole);
    EXPECT_EQ(g_readAgain, c.inPieces);
  }
}

TEST_F(PieceCountTest, NoMemoryForThePiecesLeavesTheFileNotCounted) {
  const std::string path = m_dir.Write("big.c", "int x;\n");
  CItemFile item(path);
  m_pieces.SetPieceSizes(0, size_t{1} << 45);  // no machine gives a buffer of twice that
  m_pieces.PrepareFile(&item);
  m_pieces.CountInto(&item);
  EXPECT_EQ(item.m_isCounted, 0);
  EXPECT_EQ(item.m_notCounted, NotCountedReason::OutOfMemory);
  EXPECT_EQ(Pieces(path, 4), Whole(path));
}

}  // namespace
