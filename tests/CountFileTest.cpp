#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "engine/StepCountInfo.h"
#include "platform/SourceFile.h"
#include "tests/CountText.h"
#include "tests/TestSupport.h"

namespace {

class CountFileTest : public ::testing::Test {
 protected:
  // Counts one file through the per-file steps; returns its record.
  CItemFile Count(const std::string& path, bool* counted = nullptr) {
    CItemFile item(path);
    m_info.PrepareFile(&item);
    item.m_isCounted = 0;
    const bool ok = m_info.CountFile();
    if (ok) m_info.StoreResult(&item);
    else m_info.StoreFailure(&item);
    if (counted != nullptr) *counted = ok;
    return item;
  }

  static Counts Of(const CItemFile& item) { return item.m_counts; }

  static void ExpectNotCounted(const CItemFile& item, NotCountedReason reason,
                               const char* text) {
    EXPECT_EQ(item.m_isCounted, 0);
    EXPECT_EQ(item.m_notCounted, reason);
    EXPECT_EQ(item.NotCountedText(), U16(text));
    EXPECT_EQ(item.EncodingName(), u"");
    EXPECT_EQ(Of(item), (Counts{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(item.m_fileSize, 0u);
  }

  TempDir m_dir;
  CStepCountInfo m_info;
};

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
    EXPECT_EQ(item.EncodingName(), U16(f.name));
    EXPECT_EQ(Of(item), expected);
    EXPECT_EQ(item.m_fileSize, f.bytes.size());
    EXPECT_EQ(item.Language(), u"C");
  }
}

TEST_F(CountFileTest, EmptyFileIsCountedWithBothTimes) {
  const CItemFile item = Count(m_dir.Write("empty.sql", ""));
  EXPECT_EQ(item.m_isCounted, 1);
  EXPECT_EQ(item.EncodingName(), u"SHIFT-JIS");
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

TEST_F(CountFileTest, FilesThatCannotBeCountedStayAsFoundAndSayWhy) {
  ASSERT_EQ(mkdir((m_dir.path() + "/dir.c").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((m_dir.path() + "/pipe.c").c_str(), 0644), 0);
  // 4 GiB without the bytes: the size alone decides.
  const std::string huge = m_dir.Write("huge.c", "");
  ASSERT_EQ(truncate(huge.c_str(), off_t{1} << 32), 0);
  const struct {
    std::string path;
    NotCountedReason reason;
    const char* text;
  } cases[] = {
      // Gone between the search and its turn.
      {m_dir.path() + "/gone.c", NotCountedReason::Gone, "ファイルがありません"},
      {m_dir.Write("nul.c", std::string("\0\0int x;", 8)), NotCountedReason::Binary,
       "テキストではないバイトを含みます"},
      {m_dir.Write("junk.cpp", "abc\x01\x02"), NotCountedReason::Binary,
       "テキストではないバイトを含みます"},
      {m_dir.Write("x.hpp", "int x;"), NotCountedReason::NoLanguage, "対象の言語ではありません"},
      // A folder, and a FIFO that is neither counted nor waited on.
      {m_dir.path() + "/dir.c", NotCountedReason::NotRegularFile, "通常のファイルではありません"},
      {m_dir.path() + "/pipe.c", NotCountedReason::NotRegularFile, "通常のファイルではありません"},
      {huge, NotCountedReason::TooLarge, "4GiB以上のファイルです"},
      // A link that leads nowhere, and one that leads round in a circle.
      {m_dir.path() + "/dangling.c", NotCountedReason::Gone, "ファイルがありません"},
      {m_dir.path() + "/loop.c", NotCountedReason::ReadError,
       "読み込みエラー: Too many levels of symbolic links"},
  };
  ASSERT_EQ(symlink("nowhere.c", (m_dir.path() + "/dangling.c").c_str()), 0);
  ASSERT_EQ(symlink("loop.c", (m_dir.path() + "/loop.c").c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ExpectNotCounted(Count(c.path), c.reason, c.text);
  }
  // The path the record was made from: language kept, nothing else.
  const CItemFile gone = Count(m_dir.path() + "/gone.vb");
  EXPECT_EQ(gone.Language(), u"VB");
  EXPECT_EQ(gone.Path(), U16(m_dir.path() + "/gone.vb"));
}

TEST_F(CountFileTest, ACountedRecordHasNoReason) {
  CItemFile item(m_dir.Write("a.c", "int x;\n"));
  item.SetNotCounted(NotCountedReason::ReadError, EIO);
  m_info.PrepareFile(&item);
  ASSERT_TRUE(m_info.CountFile());
  m_info.StoreResult(&item);
  EXPECT_EQ(item.m_isCounted, 1);
  EXPECT_EQ(item.m_notCounted, NotCountedReason::None);
  EXPECT_EQ(item.NotCountedText(), u"");
}

TEST_F(CountFileTest, OnlyAnExclusiveLockKeepsTheCountOut) {
  const std::string path = m_dir.Write("locked.c", "int x;\n");
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A program writing the file holds it exclusively.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ExpectNotCounted(Count(path), NotCountedReason::Locked, "他のプログラムがロックしています");
  // Another reader, such as a second run over the same tree, does not.
  ASSERT_EQ(flock(fd, LOCK_SH), 0);
  EXPECT_EQ(Count(path).m_isCounted, 1);
  close(fd);
  EXPECT_EQ(Count(path).m_isCounted, 1);
  // Two readers at once, as two runs open it.
  CSourceFile first, second;
  ASSERT_TRUE(first.Open(path));
  EXPECT_TRUE(second.Open(path));
  EXPECT_EQ(second.LastFailure(), CSourceFile::Failure::None);
}

TEST_F(CountFileTest, UnreadableFileIsNotCounted) {
  if (RerunAsNobody()) return;
  const std::string path = m_dir.Write("secret.c", "int x;\n");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  ExpectNotCounted(Count(path), NotCountedReason::NoPermission, "アクセス権がありません");
  // Listed in a folder that may be read but not entered.
  const std::string inside = m_dir.Write("closed/inner.c", "int x;\n");
  ASSERT_EQ(chmod((m_dir.path() + "/closed").c_str(), 0444), 0);
  ExpectNotCounted(Count(inside), NotCountedReason::NoPermission, "アクセス権がありません");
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
  ExpectNotCounted(item, NotCountedReason::ReadError, "読み込みエラー: Input/output error");
  EXPECT_EQ(item.m_notCountedError, EIO);
  EXPECT_EQ(Of(Count(good)), (Counts{2, 2, 10, 0, 0, 0, 0}));
}

TEST_F(CountFileTest, PathsLongerThanTheSystemLimitAreOpened) {
  std::string deep;
  for (int i = 0; i < 60; ++i) deep += std::string(99, static_cast<char>('a' + i % 26)) + "/";
  const std::string file = m_dir.Write(deep + "long.c", "int x; // a\n");
  ASSERT_GT(file.size(), size_t{PATH_MAX});
  const CItemFile item = Count(file);
  EXPECT_EQ(item.m_isCounted, 1);
  EXPECT_EQ(Of(item), (Counts{1, 1, 5, 0, 0, 4, 1}));

  // Links on the way are followed, as open(2) follows them.
  ASSERT_EQ(symlink(deep.substr(0, 300).c_str(), (m_dir.path() + "/short").c_str()), 0);
  const std::string viaLink = m_dir.path() + "/short/" + deep.substr(300) + "long.c";
  const struct {
    std::string path;
    int flags;
    int error;
  } cases[] = {
      {viaLink, O_RDONLY, 0},
      {m_dir.path() + "/" + deep, O_RDONLY | O_DIRECTORY, 0},
      {m_dir.path() + "/" + deep + "long.c/", O_RDONLY, ENOTDIR},
      {m_dir.path() + "/" + deep + "missing/long.c", O_RDONLY, ENOENT},
      {m_dir.path() + "/missing/" + deep + "long.c", O_RDONLY, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(c.path.size() - 20));
    ASSERT_GT(c.path.size(), size_t{PATH_MAX});
    errno = 0;
    const int fd = OpenPath(c.path, c.flags | O_CLOEXEC);
    EXPECT_EQ(fd < 0 ? errno : 0, c.error);
    if (fd >= 0) close(fd);
  }
}

// Files opened through a held folder are the files their paths name, in
// a run of one folder, across folders, and after the folder was removed and
// made again; what cannot be opened fails as opening by path does.
TEST_F(CountFileTest, HeldFolderOpensWhatThePathNames) {
  const std::string a = m_dir.path() + "/a", b = m_dir.path() + "/b";
  m_dir.Write("a/x.c", "ax");
  m_dir.Write("a/y.c", "ay");
  m_dir.Write("b/x.c", "bx");
  m_dir.Write("top.c", "top");
  auto contents = [](int fd) {
    char buf[16] = {};
    const ssize_t n = fd >= 0 ? read(fd, buf, sizeof buf - 1) : -1;
    if (fd >= 0) close(fd);
    return n < 0 ? std::string("errno ") + std::to_string(errno) : std::string(buf);
  };
  CFolderHandle folder;
  const struct {
    std::string path;
    int flags;
    std::string expected;  // the contents, or the errno
  } cases[] = {
      {a + "/x.c", O_RDONLY, "ax"},
      {a + "/y.c", O_RDONLY, "ay"},  // the same folder, held
      {b + "/x.c", O_RDONLY, "bx"},
      {a + "/x.c", O_RDONLY, "ax"},  // back again
      {a + "/missing.c", O_RDONLY, "errno " + std::to_string(ENOENT)},
      {m_dir.path() + "/nowhere/x.c", O_RDONLY, "errno " + std::to_string(ENOENT)},
      {a + "/x.c/", O_RDONLY, "errno " + std::to_string(ENOTDIR)},
      {a + "/x.c/z.c", O_RDONLY, "errno " + std::to_string(ENOTDIR)},
      {a + "/.", O_RDONLY | O_DIRECTORY, "errno " + std::to_string(EISDIR)},  // opens, then read fails
      {m_dir.path() + "/top.c", O_RDONLY, "top"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(contents(folder.Open(c.path, c.flags | O_CLOEXEC)), c.expected);
  }
  // The folder removed and made again with other files, while held.
  EXPECT_EQ(contents(folder.Open(b + "/x.c", O_RDONLY | O_CLOEXEC)), "bx");
  ASSERT_EQ(unlink((b + "/x.c").c_str()), 0);
  ASSERT_EQ(rmdir(b.c_str()), 0);
  m_dir.Write("b/x.c", "new bx");
  EXPECT_EQ(contents(folder.Open(b + "/x.c", O_RDONLY | O_CLOEXEC)), "new bx");
  // A counter holds its folder between files, and a count is the file's own.
  EXPECT_EQ(Count(a + "/x.c").m_fileSize, 2u);
  EXPECT_EQ(Count(a + "/y.c").m_fileSize, 2u);
  EXPECT_EQ(Count(b + "/x.c").m_fileSize, 6u);
}

TEST_F(CountFileTest, LinkToAProcFileIsReadToItsEnd) {
  // /proc files say they hold 0 bytes; /proc/version is one line that stays put.
  std::ifstream in("/proc/version", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(symlink("/proc/version", (m_dir.path() + "/version.c").c_str()), 0);
  const CItemFile item = Count(m_dir.path() + "/version.c");
  ASSERT_EQ(item.m_isCounted, 1);
  EXPECT_EQ(item.m_fileSize, text.size());
  EXPECT_EQ(item.m_counts.lines, 1u);
  EXPECT_EQ(item.m_counts.effectiveLines, 1u);
}

// Delivers `g_endless` bytes of "x;" lines from any file, a few at a time.
size_t g_endless = 0;
size_t g_delivered = 0;
ssize_t EndlessRead(int, void* buffer, size_t n) {
  const size_t k = std::min({n, g_endless - g_delivered, size_t{4093}});
  for (size_t i = 0; i < k; ++i) static_cast<char*>(buffer)[i] = "x;\n"[(g_delivered + i) % 3];
  g_delivered += k;
  return static_cast<ssize_t>(k);
}

TEST_F(CountFileTest, FileWithoutSizeGrowsItsBufferAsTheBytesCome) {
  // An empty status and 3 MiB of lines: many times the first read's room.
  const std::string path = m_dir.Write("grows.c", "");
  const size_t bytes = size_t{3} << 20;
  g_endless = bytes;
  g_delivered = 0;
  CSourceFile::SetReadFunction(&EndlessRead);
  const CItemFile item = Count(path);
  CSourceFile::SetReadFunction(nullptr);
  ASSERT_EQ(item.m_isCounted, 1);
  EXPECT_EQ(item.m_fileSize, bytes);
  EXPECT_EQ(item.m_counts.lines, bytes / 3);
  // A truly empty file is still counted, empty.
  const CItemFile empty = Count(m_dir.Write("empty.c", ""));
  EXPECT_EQ(empty.m_isCounted, 1);
  EXPECT_EQ(empty.m_counts.lines, 0u);
  EXPECT_EQ(empty.m_fileSize, 0u);
}

TEST_F(CountFileTest, StateOfOneFileDoesNotLeakIntoTheNext) {
  Count(m_dir.Write("open.c", "/* never closed\n\"also"));
  EXPECT_EQ(Of(Count(m_dir.Write("next.c", "x;\n"))), (Counts{1, 1, 2, 0, 0, 0, 0}));
  Count(m_dir.Write("lit.c", "\"never closed\n"));
  EXPECT_EQ(Of(Count(m_dir.Write("next2.c", "// c\n"))), (Counts{1, 0, 0, 1, 0, 4, 0}));
}

TEST_F(CountFileTest, LegacyEncodedFileNameIsStillOpened) {
  // "表.c" in Shift_JIS: not valid UTF-8, shown with its bytes escaped, opened by its bytes.
  const std::string path = m_dir.Write("\x95\x5C.c", "int x;\n");
  const CItemFile item = Count(path);
  EXPECT_EQ(item.m_isCounted, 1);
  EXPECT_TRUE(item.Path().ends_with(u"/\\x95\\.c")) << DisplayToUtf8(item.Path());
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
    EXPECT_EQ(item.m_counts.lines,
              item.m_counts.blankLines + item.m_counts.effectiveLines + item.m_counts.commentLines);
    EXPECT_LE(item.m_counts.mixedLines, item.m_counts.effectiveLines);
    EXPECT_LE(item.m_counts.lines, bytes.size());
  }
}

}  // namespace
