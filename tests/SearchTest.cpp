#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "job/FileFolderSelect.h"
#include "job/JobMessages.h"
#include "platform/FolderSource.h"
#include "tests/TestSupport.h"

namespace {

// Answers the subfolder question and counts how often it was put; may also
// set an event of the search while the question is open.
class ScriptedPrompt : public IPrompt {
 public:
  bool AskYesNo(Question, const std::u16string& text, const std::u16string& caption, Icon icon) override {
    ++asked;
    EXPECT_EQ(text, U16("サブフォルダーも対象にしますか？"));
    EXPECT_EQ(caption, u"Velmora");
    EXPECT_EQ(icon, Icon::Question);
    if (signalOnAsk != nullptr) signalOnAsk->SetEvent();
    return answer;
  }
  bool answer = true;
  std::atomic<int> asked{0};
  CEvent* signalOnAsk = nullptr;
};

class SearchTest : public ::testing::Test {
 protected:
  // The folder source of `folder`, kept until the next one, as a search reads it.
  const ISource& Source(const std::string& folder) {
    m_source = std::make_unique<CFolderSource>(folder);
    return *m_source;
  }

  // Runs one search to its end and returns the messages it posted.
  std::vector<uint32_t> Search(const std::string& folder) {
    m_files.clear();
    m_search.Start(Source(folder), CMessagePoster(&m_queue, 7), m_prompt, m_files, &m_errors);
    m_search.WaitUntilEnded();
    return Drain();
  }

  std::vector<uint32_t> Drain() {
    std::vector<uint32_t> numbers;
    for (const WorkerMessage& m : m_queue.TakeAll()) {
      EXPECT_EQ(m.job, 7u);
      EXPECT_EQ(m.wParam, 0u);
      EXPECT_EQ(m.lParam, 0);
      numbers.push_back(m.message);
    }
    return numbers;
  }

  std::vector<std::string> FoundNames() const {
    std::vector<std::string> names;
    for (const auto& f : m_files) names.push_back(f->m_nativePath.substr(m_dir.path().size() + 1));
    return names;
  }

  // The skipped folders, relative to the fixture, with their errno values.
  std::vector<std::pair<std::string, int>> Skipped() const {
    std::vector<std::pair<std::string, int>> skipped;
    for (const CSkippedFolder& f : m_errors.m_skippedFolders) {
      skipped.emplace_back(f.m_nativePath.substr(m_dir.path().size() + 1), f.m_error);
    }
    return skipped;
  }

  TempDir m_dir;
  CMessageQueue m_queue;
  ScriptedPrompt m_prompt;
  CItemFileList m_files;
  CSearchErrors m_errors;
  std::unique_ptr<ISource> m_source;  // declared first: it outlives the search
  CFileFolderSelect m_search;
};

constexpr uint32_t F = WM_FILESEARCH_FOLDER, E = WM_FILESEARCH_END;

TEST_F(SearchTest, DepthFirstInNameOrderWithYes) {
  for (const char* name : {"b.c", "A.cpp", "sub/z.h", "sub/deep/y.sql", "sub/X.vb", "c.cs",
                           "Makefile", "x.hpp", "y.Sql", ".hidden.c", ".hid/h.c", "n/o.txt"}) {
    m_dir.Write(name, "x\n");
  }
  const auto messages = Search(m_dir.path());
  EXPECT_EQ(m_prompt.asked, 1);
  // Folders .hid, n, sub/deep, sub and the chosen one each post one "done".
  EXPECT_EQ(messages, (std::vector<uint32_t>{F, F, F, F, F, E}));
  EXPECT_EQ(FoundNames(), (std::vector<std::string>{".hid/h.c", ".hidden.c", "A.cpp", "b.c",
                                                    "c.cs", "sub/deep/y.sql", "sub/X.vb",
                                                    "sub/z.h", "y.Sql"}));
  EXPECT_FALSE(m_search.IsRunning());
}

TEST_F(SearchTest, NoListsOnlyTheChosenFolder) {
  for (const char* name : {"a.c", "sub/b.c", "sub/deeper/c.c"}) m_dir.Write(name, "");
  m_prompt.answer = false;
  EXPECT_EQ(Search(m_dir.path() + "/"), (std::vector<uint32_t>{F, E}));
  EXPECT_EQ(FoundNames(), std::vector<std::string>{"a.c"});
}

TEST_F(SearchTest, SequenceForOneSubfolderAnsweredYes) {
  m_dir.Write("sub/a.c", "");
  EXPECT_EQ(Search(m_dir.path()), (std::vector<uint32_t>{F, F, E}));
}

TEST_F(SearchTest, NoSubfolderMeansNoQuestion) {
  m_dir.Write("a.c", "");
  EXPECT_EQ(Search(m_dir.path()), (std::vector<uint32_t>{F, E}));
  EXPECT_EQ(m_prompt.asked, 0);
}

TEST_F(SearchTest, OnlyTickedLanguagesAreTargets) {
  for (const char* name : {"a.c", "b.vb", "c.sql"}) m_dir.Write(name, "");
  CLanguageSelection vb;
  vb.Add(u"vb");
  m_search.SetLanguages(vb);
  Search(m_dir.path());
  EXPECT_EQ(FoundNames(), std::vector<std::string>{"b.vb"});
}

TEST_F(SearchTest, ChosenFolderThatCannotBeOpenedIsAnErrorNotAnEmptyFolder) {
  const std::string file = m_dir.Write("plain.c", "");
  const struct {
    std::string folder;
    int error;
  } cases[] = {
      {m_dir.path() + "/missing", ENOENT},
      {file, ENOTDIR},
      {m_dir.path() + "/plain.c/", ENOTDIR},
      {"", ENOENT},  // not the whole file system
      {m_dir.path(), 0},  // holds plain.c: listed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    m_errors.m_folderError = -1;  // the search resets what it was given
    // The chosen folder's "done" only when listed, then the end.
    EXPECT_EQ(Search(c.folder), c.error == 0 ? (std::vector<uint32_t>{F, E})
                                             : (std::vector<uint32_t>{E}));
    EXPECT_EQ(m_errors.m_folderError, c.error);
    EXPECT_TRUE(m_errors.m_skippedFolders.empty());
    EXPECT_EQ(m_files.size(), c.error == 0 ? 1u : 0u);
  }
}

TEST_F(SearchTest, FoldersThatCannotBeReadAreReportedAndTheWalkGoesOn) {
  if (RerunAsNobody()) return;
  for (const char* name : {"a.c", "b/shut/x.c", "b/y.c", "c/z.c", "m/n.c"}) m_dir.Write(name, "");
  m_dir.Mkdir("b/shut/inner");
  m_dir.Mkdir("empty");
  // No rights, search right only, read right only.
  ASSERT_EQ(chmod((m_dir.path() + "/b/shut").c_str(), 0), 0);
  ASSERT_EQ(chmod((m_dir.path() + "/c").c_str(), 0111), 0);
  ASSERT_EQ(chmod((m_dir.path() + "/m").c_str(), 0444), 0);
  const auto messages = Search(m_dir.path());
  EXPECT_EQ(m_errors.m_folderError, 0);
  EXPECT_EQ(Skipped(), (std::vector<std::pair<std::string, int>>{{"b/shut", EACCES},
                                                                 {"c", EACCES}}));
  // A folder that can be listed but not entered still yields its names: the
  // counting says why they cannot be read.
  EXPECT_EQ(FoundNames(), (std::vector<std::string>{"a.c", "b/y.c", "m/n.c"}));
  // Folders b, empty, m and the chosen one post their "done"; the skipped ones do not.
  EXPECT_EQ(messages, (std::vector<uint32_t>{F, F, F, F, E}));

  // The chosen folder itself.
  ASSERT_EQ(chmod(m_dir.path().c_str(), 0), 0);
  EXPECT_EQ(Search(m_dir.path()), (std::vector<uint32_t>{E}));
  EXPECT_EQ(m_errors.m_folderError, EACCES);
  EXPECT_TRUE(m_errors.m_skippedFolders.empty());
  ASSERT_EQ(chmod(m_dir.path().c_str(), 0700), 0);
}

TEST_F(SearchTest, PathsLongerThanTheSystemLimitAreSearched) {
  // 60 folders of 100 characters, one inside the other, a file in each: the
  // deepest paths are half again as long as PATH_MAX.
  std::string relative;
  std::vector<std::string> expected;
  for (int i = 0; i < 60; ++i) {
    relative += std::string(97, 'd') + (i < 10 ? "0" : "") + std::to_string(i) + "/";
    expected.push_back(relative + "f.c");
    m_dir.Write(relative + "f.c", "");
  }
  ASSERT_GT(m_dir.path().size() + relative.size(), size_t{PATH_MAX});
  const int descriptors = OpenDescriptors();
  const auto messages = Search(m_dir.path());
  // Each folder's subfolder comes before its file ("ddd..." < "f.c").
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(FoundNames(), expected);
  EXPECT_TRUE(m_errors.m_skippedFolders.empty());
  EXPECT_EQ(messages.size(), 60u + 1u + 1u);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(SearchTest, WalkDeeperThanItsOpenFoldersComesBackToEachFolder) {
  // Each level holds a file, the next level and, after it, a folder with a
  // file: the walk has to get back into every level once below it is done.
  std::string level;
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) {
    m_dir.Write(level + "a.c", "");
    m_dir.Write(level + "z/z.c", "");
    level += "d/";
  }
  std::vector<std::string> tail;
  level.clear();
  for (int i = 0; i < 100; ++i) {
    expected.push_back(level + "a.c");
    tail.push_back(level + "z/z.c");
    level += "d/";
  }
  expected.insert(expected.end(), tail.rbegin(), tail.rend());
  const int descriptors = OpenDescriptors();
  Search(m_dir.path());
  EXPECT_EQ(FoundNames(), expected);
  EXPECT_TRUE(m_errors.m_skippedFolders.empty());
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(SearchTest, SymbolicLinksAreNeverWalkedButLinkedFilesAreFound) {
  m_dir.Write("real/a.c", "");
  ASSERT_EQ(symlink("..", (m_dir.path() + "/real/loop").c_str()), 0);
  ASSERT_EQ(symlink("real", (m_dir.path() + "/alias").c_str()), 0);
  ASSERT_EQ(symlink("real/a.c", (m_dir.path() + "/link.c").c_str()), 0);
  Search(m_dir.path());
  EXPECT_EQ(FoundNames(), (std::vector<std::string>{"link.c", "real/a.c"}));
  EXPECT_TRUE(m_errors.m_skippedFolders.empty());  // links to folders are not folders to read
}

TEST_F(SearchTest, AwkwardNamesAreFoundAsTheyAre) {
  const std::vector<std::string> names = {"a b.c", "new\nline.c", "quote\"'.c", "\x95\x5C.c"};
  for (const std::string& name : names) m_dir.Write(name, "");
  Search(m_dir.path());
  ASSERT_EQ(m_files.size(), names.size());
  for (const auto& f : m_files) EXPECT_EQ(f->Language(), u"C");
}

TEST_F(SearchTest, StopDuringTheWalkKeepsWhatWasFound) {
  for (const char* name : {"a.c", "m/b.c", "m/n/c.c", "z.c"}) m_dir.Write(name, "");
  // The stop comes while the question is open and is seen at the next entry.
  m_prompt.signalOnAsk = m_search.m_pStopEvent.get();
  m_files.clear();
  m_search.Start(Source(m_dir.path()), CMessagePoster(&m_queue, 7), m_prompt, m_files);
  m_search.WaitUntilEnded();
  EXPECT_EQ(Drain(), (std::vector<uint32_t>{E}));
  EXPECT_EQ(FoundNames(), std::vector<std::string>{"a.c"});
  EXPECT_FALSE(m_search.IsRunning());
}

TEST_F(SearchTest, QuitPostsNothingMore) {
  for (const char* name : {"a.c", "m/b.c", "z.c"}) m_dir.Write(name, "");
  m_prompt.signalOnAsk = m_search.m_pQuitEvent.get();
  m_files.clear();
  m_search.Start(Source(m_dir.path()), CMessagePoster(&m_queue, 7), m_prompt, m_files);
  m_search.WaitUntilEnded();
  EXPECT_EQ(Drain(), (std::vector<uint32_t>{}));
  // A new start resets both events: the old signal is not seen again.
  m_prompt.signalOnAsk = nullptr;
  EXPECT_EQ(Search(m_dir.path()), (std::vector<uint32_t>{F, F, E}));
}

TEST_F(SearchTest, ManyEntriesAndDeepNesting) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "d/";
  m_dir.Write(deep + "bottom.c", "");
  for (int i = 0; i < 3000; ++i) m_dir.Write("wide/f" + std::to_string(i) + ".h", "");
  const auto messages = Search(m_dir.path());
  EXPECT_EQ(m_files.size(), 3001u);
  EXPECT_EQ(messages.size(), 200u + 1u + 1u + 1u);
  EXPECT_EQ(FoundNames().front(), deep + "bottom.c");
}

}  // namespace
