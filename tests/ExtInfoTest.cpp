#include <gtest/gtest.h>

#include "engine/ExtInfo.h"
#include "tests/TestSupport.h"

namespace {

using ExtInfoTest = LanguageTableTest;

TEST_F(ExtInfoTest, SixRowsExactlyAsBuilt) {
  struct Row {
    std::u16string key, name, line, begin, end;
    std::vector<std::pair<char16_t, std::vector<std::u16string>>> literals;
  };
  const std::vector<std::pair<char16_t, std::vector<std::u16string>>> cFamily = {
      {u'"', {u"\"\"", u"\\\""}}, {u'\'', {u"\\'"}}};
  const Row rows[] = {
      {u"c", u"C", u"//", u"/*", u"*/", cFamily},
      {u"cpp", u"C++", u"//", u"/*", u"*/", cFamily},
      {u"h", U16("ヘッダー"), u"//", u"/*", u"*/", cFamily},
      {u"vb", u"VB", u"'", u"", u"", {{u'"', {u"\"\""}}}},
      {u"cs", u"C#", u"//", u"/*", u"*/", cFamily},
      {u"sql", u"SQL", u"--", u"/*", u"*/", {{u'\'', {u"''"}}}},
  };
  EXPECT_EQ(g_extInfoMap.size(), 6u);
  for (const Row& row : rows) {
    const CExtInfo* info = LookupExtInfo(row.key);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_name, row.name);
    EXPECT_EQ(info->m_selected, 1);
    EXPECT_EQ(info->m_lineComment, row.line);
    EXPECT_EQ(info->m_blockBegin, row.begin);
    EXPECT_EQ(info->m_blockEnd, row.end);
    ASSERT_EQ(info->m_literalEscapes.size(), row.literals.size());
    for (const auto& [quote, escapes] : row.literals) {
      ASSERT_TRUE(info->m_literalEscapes.contains(quote));
      EXPECT_EQ(std::vector<std::u16string>(info->m_literalEscapes.at(quote)), escapes);
    }
  }
}

TEST_F(ExtInfoTest, FileExtensionDecidesTheLanguage) {
  const struct {
    const char16_t* path;
    const char16_t* ext;
    const char16_t* language;  // null: no entry
  } cases[] = {
      {u"/src/Main.C", u"c", u"C"},
      {u"/src/query.SQL", u"sql", u"SQL"},
      {u"/src/a.hpp", u"hpp", nullptr},
      {u"/src/b.cc", u"cc", nullptr},
      {u"/src/c.cxx", u"cxx", nullptr},
      {u"/src/d.vbs", u"vbs", nullptr},
      {u"/src/e.csx", u"csx", nullptr},
      {u"/src/Makefile", u"", nullptr},
      {u"/src/my.project/README", u"project/readme", nullptr},
      {u"/src/.c", u"c", u"C"},
      {u"/src/a.", u"", nullptr},
      {u"/src/lib.tar.c", u"c", u"C"},
      {u"Form1.Vb", u"vb", u"VB"},
      {u"noext", u"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    EXPECT_EQ(GetFileExt(c.path), c.ext);
    const CExtInfo* info = LookupExtInfo(GetFileExt(c.path));
    if (c.language == nullptr) {
      EXPECT_EQ(info, nullptr);
    } else {
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->m_name, c.language);
    }
  }
}

TEST_F(ExtInfoTest, LookupIsExactAndCaseSensitive) {
  EXPECT_NE(LookupExtInfo(u"cpp"), nullptr);
  EXPECT_EQ(LookupExtInfo(u"CPP"), nullptr);
  EXPECT_EQ(LookupExtInfo(u".cpp"), nullptr);
  EXPECT_EQ(LookupExtInfo(u""), nullptr);
}

TEST_F(ExtInfoTest, AddLiteralEscapeKeepsOrder) {
  CExtInfo info(u"X");
  info.AddLiteralEscape(u'"', u"a");
  info.AddLiteralEscape(u'\'', u"c");
  info.AddLiteralEscape(u'"', u"b");
  EXPECT_EQ(std::vector<std::u16string>(info.m_literalEscapes.at(u'"')),
            (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(info.m_literalEscapes.at(u'\'').size(), 1u);
}

}  // namespace
