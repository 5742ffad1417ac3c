#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <unicode/ucnv.h>

#include <cerrno>
#include <random>
#include <string>

#include "engine/StepCountInfo.h"
#include "platform/SourceFile.h"
#include "tests/CountText.h"
#include "tests/TestSupport.h"

namespace {

class CountFileTest : public LanguageTableTest {
 protected:
  // Counts one file through the per-file steps; returns its record.
  CItemFile Count(const std::string& path, bool* counted = nullptr) {
    CItemFile item(path);
    m_info.PrepareFile(&item);
    item.m_isCounted = 0;
    const bool ok = m_info.CountFile();
    if (ok) m_info.StoreResult(&item);
    if (counted != nullptr) *counted = ok;
    return item;
  }

  static Counts Of(const CItemFile& item) {
    return {item.m_lineCount,  item.m_effectiveLines, item.m_effectiveChars, item.m_commentLines,
            item.m_blankLines, item.m_commentChars,   item.m_mixedLines};
  }

  static void ExpectNotCounted(const CItemFile& item) {
    EXPECT_EQ(item.m_isCounted, 0);
    EXPECT_EQ(item.m_encodingName, u"");
    EXPECT_EQ(Of(item), (Counts{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(item.m_fileSize, 0u);
  }

  TempDir m_dir;
  CStepCountInfo m_info;
};

// Encodes UTF-16 text with an ICU converter, for writing test files.
std::string Encode(const char* charset, const std::u16string& text) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(charset, &err);
  std::string out(text.size() * 8 + 16, '\0');
  const int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                    text.data(), static_cast<int32_t>(text.size()), &err);
  ucnv_close(cnv);
  EXPECT_TRUE(U_SUCCESS(err)) << charset;
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST_F(CountFileTest, OneTextInEveryEncodingGivesEqualCounts) {
  const std::u16string text = U16(
      "/* 見出し：表示 */\r\n"
      "int 表 = 1; // 表\r\n"
      "char *s = \"漢字\\\"表\";\r\n"
      "\r\n"
      "  値Ａ  \r\n");
  const Counts expected{5, 3, 24, 1, 1, 16, 1};
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"SHIFT-JIS", Encode("windows-31j", text)},
      {"EUC", Encode("EUC-JP", text)},
      {"JIS", Encode("ISO-2022-JP", text)},
      {"UTF-8", "\xEF\xBB\xBF" + Encode("UTF-8", text)},
      {"UTF-16LE", "\xFF\xFE" + Encode("UTF-16LE", text)},
      {"UTF-16BE", "\xFE\xFF" + Encode("UTF-16BE", text)},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const CItemFile item = Count(m_dir.Write(std::string(f.name) + ".c", f.bytes));
    ASSERT_EQ(item.m_isCounted, 1);
    EXPECT_EQ(item.m_encodingName, U16(f.name));
    EXPECT_EQ(Of(item), expected);
    EXPECT_EQ(item.m_fileSize, f.bytes.size());
    EXPECT_EQ(item.m_language, u"C");
  }
}

TEST_F(CountFileTest, EmptyFileIsCountedWithBothTimes) {
  const CItemFile item = Count(m_dir.Write("empty.sql", ""));
  EXPECT_EQ(item.m_isCounted, 1);
  EXPECT_EQ(item.m_encodingName, u"SHIFT-JIS");
  EXPECT_EQ(Of(item), (Counts{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(item.m_modifiedTime.status, DateTimeValue::Valid);
  EXPECT_EQ(item.m_countTime.status, DateTimeValue::Valid);
  EXPECT_GT(item.m_countTime.value, 40000.0);
}

TEST_F(CountFileTest, ModifiedTimeDropsFractions) {
  const std::string path = m_dir.Write("t.c", "x\n");
  setenv("TZ", "JST-9", 1);
  tzset();
  const struct timespec times[2] = {{1394352342, 750000000}, {1394352342, 750000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const CItemFile item = Count(path);
  EXPECT_EQ(FormatDateTime(item.m_modifiedTime), u"2014/03/09 17:05:42");
  unsetenv("TZ");
  tzset();
}

TEST_F(CountFileTest, FilesThatCannotBeCountedStayAsFound) {
  // Gone between the search and its turn.
  ExpectNotCounted(Count(m_dir.path() + "/gone.c"));
  // Bytes no text holds.
  ExpectNotCounted(Count(m_dir.Write("nul.c", std::string("\0\0int x;", 8))));
  ExpectNotCounted(Count(m_dir.Write("junk.cpp", "abc\x01\x02")));
  // Not in the language table.
  ExpectNotCounted(Count(m_dir.Write("x.hpp", "int x;")));
  // A folder named like a source file.
  ASSERT_EQ(mkdir((m_dir.path() + "/dir.c").c_str(), 0755), 0);
  ExpectNotCounted(Count(m_dir.path() + "/dir.c"));
  // A FIFO named like a source file: neither counted nor waited on.
  ASSERT_EQ(mkfifo((m_dir.path() + "/pipe.c").c_str(), 0644), 0);
  ExpectNotCounted(Count(m_dir.path() + "/pipe.c"));
  // The path the record was made from: language kept, nothing else.
  const CItemFile gone = Count(m_dir.path() + "/gone.vb");
  EXPECT_EQ(gone.m_language, u"VB");
  EXPECT_EQ(gone.m_path, U16(m_dir.path() + "/gone.vb"));
}

TEST_F(CountFileTest, FileLockedByAnotherProgramIsNotCounted) {
  const std::string path = m_dir.Write("locked.c", "int x;\n");
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ExpectNotCounted(Count(path));
  close(fd);
  EXPECT_EQ(Count(path).m_isCounted, 1);
}

TEST_F(CountFileTest, UnreadableFileIsNotCounted) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = m_dir.Write("secret.c", "int x;\n");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  ExpectNotCounted(Count(path));
}

ssize_t FailingRead(int fd, void* buffer, size_t n) {
  // Delivers a little, then fails as a disk would.
  static thread_local int calls = 0;
  if (++calls % 2 == 0) {
    errno = EIO;
    return -1;
  }
  return ::read(fd, buffer, std::min<size_t>(n, 3));
}

TEST_F(CountFileTest, ReadErrorPartWayLeavesFileNotCountedAndTheNextOneIsCounted) {
  const std::string bad = m_dir.Write("bad.c", "int a;\nint b;\n");
  const std::string good = m_dir.Write("good.c", "int a;\nint b;\n");
  CSourceFile::SetReadFunction(&FailingRead);
  const CItemFile item = Count(bad);
  CSourceFile::SetReadFunction(nullptr);
  ExpectNotCounted(item);
  EXPECT_EQ(Of(Count(good)), (Counts{2, 2, 10, 0, 0, 0, 0}));
}

TEST_F(CountFileTest, StateOfOneFileDoesNotLeakIntoTheNext) {
  Count(m_dir.Write("open.c", "/* never closed\n\"also"));
  EXPECT_EQ(Of(Count(m_dir.Write("next.c", "x;\n"))), (Counts{1, 1, 2, 0, 0, 0, 0}));
  Count(m_dir.Write("lit.c", "\"never closed\n"));
  EXPECT_EQ(Of(Count(m_dir.Write("next2.c", "// c\n"))), (Counts{1, 0, 0, 1, 0, 4, 0}));
}

TEST_F(CountFileTest, LegacyEncodedFileNameIsStillOpened) {
  // "表.c" in Shift_JIS: not valid UTF-8, shown with U+FFFD, opened by its bytes.
  const std::string path = m_dir.Write("\x95\x5C.c", "int x;\n");
  const CItemFile item = Count(path);
  EXPECT_EQ(item.m_isCounted, 1);
  EXPECT_NE(item.m_path.find(u'\uFFFD'), std::u16string::npos);
}

TEST_F(CountFileTest, InvariantsHoldOverRandomBytes) {
  std::mt19937 rng(12345);
  const char* exts[] = {".c", ".cpp", ".h", ".vb", ".cs", ".sql"};
  // Bytes biased towards the ones that steer the classifier and the detection.
  const std::string alphabet = "\"'/*-\\ \t\r\nab\x1B$(B\x82\xA0\x95\x5C\xA4\xFF\xFE\xEF\xBB\xBF";
  for (int round = 0; round < 300; ++round) {
    std::string bytes(rng() % 200, '\0');
    for (char& b : bytes) {
      b = (rng() % 4 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    }
    bool counted = false;
    const CItemFile item = Count(m_dir.Write(std::string("r").append(exts[round % 6]), bytes), &counted);
    if (!counted) continue;
    EXPECT_EQ(item.m_lineCount, item.m_blankLines + item.m_effectiveLines + item.m_commentLines);
    EXPECT_LE(item.m_mixedLines, item.m_effectiveLines);
    EXPECT_LE(item.m_lineCount, bytes.size());
  }
}

}  // namespace
