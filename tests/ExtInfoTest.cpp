#include <gtest/gtest.h>

#include <ostream>

#include "engine/ExtInfo.h"
#include "engine/ItemFile.h"
#include "tests/TestSupport.h"

namespace {

using ExtInfoTest = LanguageTableTest;

struct Literal {
  std::u16string open;
  char16_t escapeChar;
  std::vector<std::u16string> escapes;
  bool raw;
  bool operator==(const Literal&) const = default;
};

std::vector<Literal> LiteralsOf(const CExtInfo& info) {
  std::vector<Literal> out;
  for (const CLiteralSyntax& l : info.m_literals) {
    out.push_back({l.m_open, l.m_escapeChar, std::vector<std::u16string>(l.m_escapes), l.m_raw});
  }
  return out;
}

void PrintTo(const Literal& l, std::ostream* os) {
  *os << DisplayToUtf8(l.open) << (l.raw ? " raw" : "") << " esc " << int(l.escapeChar);
}

TEST_F(ExtInfoTest, SixRowsExactlyAsBuilt) {
  struct Row {
    std::u16string key, name, line, begin, end;
    std::vector<Literal> literals;  // longest opening token first
  };
  const Literal string{u"\"", u'\\', {u"\"\""}, false};
  const Literal character{u"'", u'\\', {}, false};
  const std::vector<Literal> cpp = {{u"u8R\"", 0, {}, true},
                                    {u"uR\"", 0, {}, true},
                                    {u"UR\"", 0, {}, true},
                                    {u"LR\"", 0, {}, true},
                                    {u"R\"", 0, {}, true},
                                    string,
                                    character};
  const std::vector<Literal> cs = {{u"$@\"", 0, {u"\"\""}, false},
                                   {u"@$\"", 0, {u"\"\""}, false},
                                   {u"@\"", 0, {u"\"\""}, false},
                                   string,
                                   character};
  const Row rows[] = {
      {u"c", u"C", u"//", u"/*", u"*/", {string, character}},
      {u"cpp", u"C++", u"//", u"/*", u"*/", cpp},
      {u"h", U16("ヘッダー"), u"//", u"/*", u"*/", cpp},
      {u"vb", u"VB", u"'", u"", u"", {{u"\"", 0, {u"\"\""}, false}}},
      {u"cs", u"C#", u"//", u"/*", u"*/", cs},
      {u"sql", u"SQL", u"--", u"/*", u"*/", {{u"'", 0, {u"''"}, false}}},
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
    EXPECT_EQ(LiteralsOf(*info), row.literals) << DisplayToUtf8(row.key);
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

// Freeing the table leaves no key behind that points at a deleted entry, so a
// table built again is whole.
TEST(LanguageTableScopeTest, BuildsTheTableForItsLifetime) {
  for (int run = 0; run < 2; ++run) {
    {
      const CLanguageTableScope languages;
      EXPECT_EQ(g_extInfoMap.size(), 6u);
      ASSERT_NE(LookupExtInfo(u"cpp"), nullptr);
      EXPECT_EQ(LookupExtInfo(u"cpp")->m_name, u"C++");
    }
    EXPECT_TRUE(g_extInfoMap.empty());
    EXPECT_EQ(LookupExtInfo(u"cpp"), nullptr);
  }
}

TEST_F(ExtInfoTest, AddLiteralKeepsLongestOpeningFirst) {
  CExtInfo info(LanguageId::C);
  for (const char16_t* open : {u"'", u"ab\"", u"\"", u"b\"", u"abc\"", u"a\""}) {
    CLiteralSyntax literal;
    literal.m_open = open;
    info.AddLiteral(literal);
  }
  std::vector<std::u16string> opens;
  for (const CLiteralSyntax& l : info.m_literals) opens.push_back(l.m_open);
  EXPECT_EQ(opens, (std::vector<std::u16string>{u"abc\"", u"ab\"", u"b\"", u"a\"", u"'", u"\""}));
}

}  // namespace
