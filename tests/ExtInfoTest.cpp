/*
 * Checks the language registry and what is looked up in it: the exact content of its first six
 * entries, the way from a path through GetFileExt and LookupExtInfo to an entry, and the rules
 * each entry has to keep. Entries are compared by address as well as by content, since the lookups
 * must return the registry's own elements. The later tests cover sets of languages chosen by key
 * and the order in which AddLiteral keeps opening tokens.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <set>

#include "engine/ExtInfo.h"
#include "engine/ItemFile.h"
#include "engine/LanguageSelection.h"
#include "tests/TestSupport.h"

namespace {

using ExtInfoTest = ::testing::Test;

// A plain copy of the CLiteralSyntax members compared here, so that whole lists can be tested with
// one EXPECT_EQ. Values are given by position, here and in LiteralsOf, so the order of the members
// matters.
struct Literal {
  std::u16string open;
  char16_t escapeChar;
  std::vector<std::u16string> escapes;
  bool raw;
  bool operator==(const Literal&) const = default;
};

// Keeps the order of m_literals, so comparing the result checks the order of the literals too.
std::vector<Literal> LiteralsOf(const CExtInfo& info) {
  std::vector<Literal> out;
  for (const CLiteralSyntax& l : info.m_literals) {
    out.push_back({l.m_open, l.m_escapeChar, std::vector<std::u16string>(l.m_escapes), l.m_raw});
  }
  return out;
}

// GoogleTest finds this by its name and argument type when a comparison fails. The escape
// character is printed as a number, 92 for a backslash and 0 for none, because C++20 streams
// refuse a char16_t.
void PrintTo(const Literal& l, std::ostream* os) {
  *os << DisplayToUtf8(l.open) << (l.raw ? " raw" : "") << " esc " << int(l.escapeChar);
}

// The six languages lead the registry, each exactly as built.
TEST_F(ExtInfoTest, SixRowsExactlyAsBuilt) {
  struct Row {
    std::u16string key, name, line, begin, end;
    std::vector<Literal> literals;  // longest opening token first
  };
  // Both a backslash and a doubled quote can put a quote inside this string; the character literal
  // below has the backslash alone.
  const Literal string{u"\"", u'\\', {u"\"\""}, false};
  const Literal character{u"'", u'\\', {}, false};
  // Raw literals have neither an escape character nor escape sequences. The three openings of
  // equal length stand in a fixed order, which the comparison also checks.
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
  // More languages may follow the six, but with fewer the loop would index past the end, so the
  // test stops here.
  ASSERT_GE(Languages().size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    const CExtInfo* info = LookupExtInfo(row.key);
    ASSERT_NE(info, nullptr);
    // The same element, not an equal copy: this ties the key to its place in the registry.
    EXPECT_EQ(info, &Languages()[i]);
    EXPECT_EQ(info->m_key, row.key);
    // In these six the key is also the sole extension.
    EXPECT_EQ(info->m_extensions, CStrArray{row.key});
    EXPECT_EQ(info->m_name, row.name);
    EXPECT_TRUE(info->m_tickedAtStart);
    EXPECT_EQ(info->m_lineComment, row.line);
    EXPECT_EQ(info->m_blockBegin, row.begin);
    EXPECT_EQ(info->m_blockEnd, row.end);
    EXPECT_EQ(LiteralsOf(*info), row.literals) << DisplayToUtf8(row.key);
  }
}

// GetFileExt takes what follows the last dot of the whole path, in lower case. A dot in a folder
// name counts as well: /src/my.project/README gives "project/readme", which no entry claims.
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
    // Copies each char16_t into a char, which keeps the text intact because these paths are ASCII.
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

// LookupExtInfo neither folds case nor drops a dot; GetFileExt has done both before. The empty
// string must find nothing, or files without an extension would get a language.
TEST_F(ExtInfoTest, LookupIsExactAndCaseSensitive) {
  EXPECT_NE(LookupExtInfo(u"cpp"), nullptr);
  EXPECT_EQ(LookupExtInfo(u"CPP"), nullptr);
  EXPECT_EQ(LookupExtInfo(u".cpp"), nullptr);
  EXPECT_EQ(LookupExtInfo(u""), nullptr);
}

// What every entry must hold for the lists drawn from the registry to work:
// a key --lang can take, extensions the search can match (lower-case ASCII,
// no dot, none claimed twice), a name for each list, a comment syntax, and
// literals ordered longest first.
TEST(LanguageRegistryTest, EveryEntryIsUsable) {
  // Filled across the whole loop, so that insert reports a key or extension already used by an
  // earlier entry.
  std::set<std::u16string> keys, extensions;
  for (size_t i = 0; i < Languages().size(); ++i) {
    const CExtInfo& info = Languages()[i];
    SCOPED_TRACE(DisplayToUtf8(info.m_key));
    // An id is the entry's position plus one: the first has 1. Moving an entry in the registry
    // therefore changes its id.
    EXPECT_EQ(static_cast<size_t>(info.m_id), i + 1);
    EXPECT_EQ(LanguageInfo(info.m_id), &info);
    EXPECT_EQ(FindLanguage(info.m_key), &info);
    EXPECT_TRUE(keys.insert(info.m_key).second) << "key listed twice";
    EXPECT_FALSE(info.m_key.empty());
    for (char16_t c : info.m_key) EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'));
    ASSERT_FALSE(info.m_extensions.empty());
    for (const std::u16string& ext : info.m_extensions) {
      EXPECT_TRUE(extensions.insert(ext).second) << DisplayToUtf8(ext) << " claimed twice";
      EXPECT_FALSE(ext.empty());
      // Rejects blanks, control characters, DEL and non-ASCII; a capital fails because AsciiLower
      // would change it.
      for (char16_t c : ext) EXPECT_TRUE(c > u' ' && c < 0x7F && c != u'.' && c == AsciiLower(c));
      EXPECT_EQ(LookupExtInfo(ext), &info);
    }
    EXPECT_FALSE(info.m_name.empty());
    EXPECT_FALSE(info.m_englishName.empty());
    // One kind of comment is enough, but a block comment needs both its ends.
    EXPECT_TRUE(!info.m_lineComment.empty() || !info.m_blockBegin.empty());
    EXPECT_EQ(info.m_blockBegin.empty(), info.m_blockEnd.empty());
    for (size_t k = 1; k < info.m_literals.size(); ++k) {
      EXPECT_GE(info.m_literals[k - 1].m_open.size(), info.m_literals[k].m_open.size());
    }
  }
  // Ids outside the registry, None and one past the last, give null, and the name of None is
  // empty.
  EXPECT_EQ(LanguageInfo(LanguageId::None), nullptr);
  EXPECT_EQ(LanguageName(LanguageId::None), u"");
  EXPECT_EQ(LanguageInfo(static_cast<LanguageId>(Languages().size() + 1)), nullptr);
}

TEST(LanguageSelectionTest, IsASetOfRegistryKeys) {
  const CLanguageSelection atStart = CLanguageSelection::AtStart();
  for (const CExtInfo& info : Languages()) EXPECT_EQ(atStart.Contains(info), info.m_tickedAtStart);
  EXPECT_EQ(atStart.Keys().front(), u"c");

  CLanguageSelection some;
  // A new selection is empty, and a refused key leaves it so.
  EXPECT_TRUE(some.Empty());
  EXPECT_FALSE(some.Add(u"pas"));
  EXPECT_FALSE(some.Add(u"CPP"));  // keys are exact
  EXPECT_TRUE(some.Empty());
  EXPECT_TRUE(some.Add(u"sql"));
  EXPECT_TRUE(some.Add(u"c"));
  // Adding a key twice succeeds both times, yet Keys lists it once.
  EXPECT_TRUE(some.Add(u"c"));
  EXPECT_FALSE(some.Empty());
  EXPECT_EQ(some.Keys(), (std::vector<std::u16string>{u"c", u"sql"}));  // registry order
  EXPECT_TRUE(some.Contains(u"sql"));
  EXPECT_FALSE(some.Contains(u"vb"));
  EXPECT_FALSE(some.Contains(u"pas"));
  // Asked with an entry, Contains wants more than a matching key: "c" is selected, but this object
  // is not the registry's.
  CExtInfo unlisted;  // an entry of no registry
  unlisted.m_key = u"c";
  EXPECT_FALSE(some.Contains(unlisted));
}

// A new literal goes behind those of its own length. The quote, added after the apostrophe, stays
// after it, and b" stays before a", while abc" moves to the front though it is added fifth.
TEST_F(ExtInfoTest, AddLiteralKeepsLongestOpeningFirst) {
  CExtInfo info;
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
