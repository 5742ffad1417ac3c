#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/StepCountInfo.h"
#include "tests/CountText.h"
#include "tests/TestSupport.h"

namespace {

using ClassifyTest = LanguageTableTest;

struct Case {
  const char* name;
  const char16_t* ext;
  std::string text;  // UTF-8
  Counts expected;   // lines, effective, chars, comment, blank, comment chars, mixed
};

TEST_F(ClassifyTest, CountsFollowTheRules) {
  const Case cases[] = {
      {"empty file", u"c", "", {0, 0, 0, 0, 0, 0, 0}},
      {"spaces and tabs only", u"c", " \t \t", {1, 0, 0, 0, 1, 0, 0}},
      {"ideographic space is a character", u"c", "\u3000", {1, 1, 1, 0, 0, 0, 0}},
      {"form feed is a character", u"c", "\f", {1, 1, 1, 0, 0, 0, 0}},
      {"code and line comment", u"c", R"(x = "a b"; // note)", {1, 1, 8, 0, 0, 7, 1}},
      {"block comment then code", u"c", "/* c */ int i;", {1, 1, 5, 0, 0, 7, 1}},
      {"line comment only", u"c", "// only a comment", {1, 0, 0, 1, 0, 17, 0}},
      {"two block comments", u"c", "/* a */ /* b */", {1, 0, 0, 1, 0, 14, 0}},
      {"block over four lines", u"c", "/* start\n\nmiddle\n*/ y = 2;", {4, 1, 4, 2, 1, 16, 1}},
      {"slash star slash stays open", u"c", "/*/\nx", {2, 0, 0, 2, 0, 4, 0}},
      {"block comments do not nest", u"c", "/* /* */ x */", {1, 1, 3, 0, 0, 8, 1}},
      {"comment tokens inside a literal", u"c", R"(s = "/* not a comment */";)", {1, 1, 24, 0, 0, 0, 0}},
      {"doubled quote is one literal", u"c", R"(a = "x""y";)", {1, 1, 9, 0, 0, 0, 0}},
      {"escaped apostrophe", u"c", R"(c = '\'';)", {1, 1, 7, 0, 0, 0, 0}},
      {"escaped backslash leaves literal open", u"c", "s = \"a\\\\\"; // c\nb\n\"\nx",
       {4, 4, 16, 0, 0, 0, 0}},
      {"literal spans lines, blanks stay blank", u"c", "\"a\n\n  b  \"", {3, 2, 6, 0, 1, 0, 0}},
      {"white space inside a literal counts", u"c", "\"a  b\"", {1, 1, 6, 0, 0, 0, 0}},
      {"quote inside a comment opens nothing", u"c", "// \"\nx", {2, 1, 1, 1, 0, 4, 0}},
      {"trailing blanks of a block comment", u"c", "/* a   \t\nb */", {2, 0, 0, 2, 0, 8, 0}},
      {"single slash is code", u"c", "a / b", {1, 1, 3, 0, 0, 0, 0}},
      {"VB apostrophe comment", u"vb", R"(x = "it's" ' say)", {1, 1, 8, 0, 0, 5, 1}},
      {"VB has no block comment", u"vb", "/* x */", {1, 1, 5, 0, 0, 0, 0}},
      {"VB doubled quote", u"vb", R"(s = "say ""hi""")", {1, 1, 14, 0, 0, 0, 0}},
      {"SQL doubled apostrophe", u"sql", "WHERE a = 'it''s' -- why", {1, 1, 14, 0, 0, 6, 1}},
      {"SQL double quote is text", u"sql", R"(SELECT "a -- b")", {1, 1, 8, 0, 0, 5, 1}},
      {"SQL block comment", u"sql", "/* x */ SELECT 1", {1, 1, 7, 0, 0, 7, 1}},
      {"C# like C", u"cs", "var s = @\"x\"; /* y */", {1, 1, 10, 0, 0, 7, 1}},
      {"Japanese comment and literal", u"cpp", "s = \"漢字\"; // コメント", {1, 1, 7, 0, 0, 7, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountText(c.ext, U16(c.text)), c.expected);
  }
}

TEST_F(ClassifyTest, ClassifyLineGivesCodeAndCommentTexts) {
  const struct {
    const char16_t* ext;
    const char* line;
    const char* code;
    const char* comment;
  } cases[] = {
      {u"c", R"(x = "a b"; // note)", R"(x="a b";)", "// note"},
      {u"c", "/* c */ int i;", "inti;", "/* c */"},
      {u"c", "/* a */ /* b */", "", "/* a *//* b */"},
      {u"vb", R"(x = "it's" ' say)", R"(x="it's")", "' say"},
      {u"sql", "WHERE a = 'it''s' -- why", "WHEREa='it''s'", "-- why"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CItemFile item("/v/x." + DisplayToUtf8(c.ext));
    CStepCountInfo info;
    info.PrepareFile(&item);
    info.m_line = U16(c.line);
    std::u16string comment = u"stale";
    EXPECT_EQ(info.ClassifyLine(comment), U16(c.code));
    EXPECT_EQ(comment, U16(c.comment));
  }
}

TEST_F(ClassifyTest, StateCarriesAcrossLinesAndResetsPerFile) {
  const CItemFile item("/v/x.c");
  CStepCountInfo info;
  info.PrepareFile(&item);
  std::u16string comment;
  info.m_line = u"a /* open";
  info.ClassifyLine(comment);
  EXPECT_NE(info.m_inBlockComment, 0);
  info.m_line = u"still */ b";
  EXPECT_EQ(info.ClassifyLine(comment), u"b");
  EXPECT_EQ(comment, u"still */");
  info.m_line = u"\"open";
  info.ClassifyLine(comment);
  EXPECT_EQ(info.m_openQuote, u'"');
  info.PrepareFile(&item);
  EXPECT_EQ(info.m_openQuote, 0);
  EXPECT_EQ(info.m_inBlockComment, 0);
}

TEST_F(ClassifyTest, TokensMatchIgnoringAsciiCase) {
  CExtInfo rem(u"REM");
  rem.m_lineComment = u"rem";
  rem.m_blockBegin = u"<#";
  rem.m_blockEnd = u"#>";
  g_extInfoMap[u"bat"] = &rem;
  EXPECT_EQ(CountText(u"bat", u"x REM note\nREm\nrEMx"), (Counts{3, 1, 1, 2, 0, 15, 1}));
  g_extInfoMap.erase(u"bat");
}

// Long lines are scanned sixteen characters at a time, with the last few
// taken from the sixteen that end the line: every token must be found
// wherever it falls in such a block. Each line is built from pieces whose
// code and comment sizes are known, with the first piece's length swept so
// that the rest lands at every offset. The wide filler takes the UTF-16 path
// with units from both halves of the range (漢 U+6F22, Ａ U+FF21).
TEST_F(ClassifyTest, TokensAreFoundAtEveryOffsetOfLongLines) {
  struct Piece {
    const char* text;
    uint32_t code, comment;
  };
  const Piece string{"\"a \\\" b\"", 8, 0};  // "a \" b"
  const Piece apostrophe{"'\\''", 4, 0};      // '\''
  const Piece block{"/* c  c */", 0, 10};
  const Piece line{"// t  t", 0, 7};
  const std::vector<std::vector<Piece>> shapes = {
      {string, block, {"y", 1, 0}, line},
      {apostrophe, {"yy", 2, 0}, string, string},
      {block, block, {"z", 1, 0}},
      {line},
  };
  for (const char* filler : {"x", "\t", "漢", "Ａ"}) {
    const bool blank = std::string_view(filler) == "\t";
    for (size_t k = 1; k <= 40; ++k) {
      for (size_t s = 0; s < shapes.size(); ++s) {
        std::string text;
        for (size_t r = 0; r < k; ++r) text += filler;
        uint32_t code = blank ? 0 : static_cast<uint32_t>(k);
        uint32_t comment = 0;
        for (const Piece& piece : shapes[s]) {
          text += std::string(" \t ") + piece.text;
          code += piece.code;
          comment += piece.comment;
        }
        SCOPED_TRACE(text);
        const bool hasCode = code != 0;
        const Counts expected{1, hasCode, code, !hasCode, 0, comment, hasCode && comment != 0};
        EXPECT_EQ(CountText(u"c", U16(text)), expected);
      }
    }
  }
}

// A token starting with a character of 128 or more cannot go into the tables
// the long-line scan uses; such a language must still find it anywhere.
TEST_F(ClassifyTest, WideTokensAreFoundInLongLines) {
  CExtInfo wide(u"Wide");
  wide.m_lineComment = u"＃";  // U+FF03
  wide.m_blockBegin = u"«";
  wide.m_blockEnd = u"»";
  g_extInfoMap[u"wide"] = &wide;
  const std::u16string run(20, u'x');
  EXPECT_EQ(CountText(u"wide", run + u" ＃ note"), (Counts{1, 1, 20, 0, 0, 6, 1}));
  EXPECT_EQ(CountText(u"wide", run + u" «a»" + run), (Counts{1, 1, 40, 0, 0, 3, 1}));
  g_extInfoMap.erase(u"wide");
}

}  // namespace
