// Every sample file under tests/samples/ is counted and must give the counts
// its first line states, and every language of the registry must have at
// least one sample: a language added without one fails here.
//
// A sample's first line is a comment in its own language's syntax holding
// the counts, as in "// lines 12 effective 7 comment 3 blank 2 chars 96"
// ("' lines ..." in VB, "-- lines ..." in SQL, "/* lines ... */" in a
// language with block comments only), after any blanks. The line counts
// itself as a comment.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ExtInfo.h"
#include "engine/ItemFile.h"
#include "engine/StepCountInfo.h"

namespace {

const std::string kSamples = std::string(VELMORA_TEST_DIR) + "/samples";

std::vector<std::string> SampleNames() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(kSamples.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The counts the first line of `path` states, after the language's comment
// token; empty when it states none.
std::map<std::string, uint64_t> StatedCounts(const std::string& path, const CExtInfo& language) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A fixed-form COBOL sample's comment stands in column 7.
  const size_t first = line.find_first_not_of(" \t");
  line.erase(0, first == std::string::npos ? line.size() : first);
  const std::string lineComment = DisplayToUtf8(language.m_lineComment);
  const std::string blockBegin = DisplayToUtf8(language.m_blockBegin);
  const std::string blockEnd = DisplayToUtf8(language.m_blockEnd);
  if (!lineComment.empty() && line.starts_with(lineComment)) {
    line.erase(0, lineComment.size());
  } else if (!blockBegin.empty() && line.starts_with(blockBegin) && line.ends_with(blockEnd)) {
    line = line.substr(blockBegin.size(), line.size() - blockBegin.size() - blockEnd.size());
  } else {
    return {};
  }
  std::map<std::string, uint64_t> counts;
  std::istringstream words(line);
  std::string name;
  uint64_t value = 0;
  while (words >> name >> value) counts[name] = value;
  return counts;
}

TEST(SampleTest, EverySampleGivesTheCountsItStates) {
  std::set<std::u16string> sampled;
  const std::vector<std::string> names = SampleNames();
  ASSERT_FALSE(names.empty()) << kSamples;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    CItemFile item(kSamples + "/" + name);
    const CExtInfo* language = item.ExtInfo();
    ASSERT_NE(language, nullptr) << "a sample of no language in the registry";
    sampled.insert(language->m_key);

    const std::map<std::string, uint64_t> stated = StatedCounts(item.m_nativePath, *language);
    for (const char* key : {"lines", "effective", "comment", "blank", "chars"}) {
      ASSERT_TRUE(stated.contains(key)) << "the first line states no \"" << key << "\"";
    }
    CStepCountInfo counter;
    counter.PrepareFile(&item);
    ASSERT_TRUE(counter.CountFile())
        << DisplayToUtf8(NotCountedText(counter.m_failure, counter.m_failureError));
    const CStepCounts& c = counter.m_counts;
    EXPECT_EQ(c.lines, stated.at("lines"));
    EXPECT_EQ(c.effectiveLines, stated.at("effective"));
    EXPECT_EQ(c.commentLines, stated.at("comment"));
    EXPECT_EQ(c.blankLines, stated.at("blank"));
    EXPECT_EQ(c.effectiveChars, stated.at("chars"));
  }
  for (const CExtInfo& language : Languages()) {
    EXPECT_TRUE(sampled.contains(language.m_key))
        << "no sample under tests/samples/ for " << DisplayToUtf8(language.m_key);
  }
}

}  // namespace
