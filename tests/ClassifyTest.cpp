/*
 * Checks how source text is split into code, comment and blank lines, language by language. Tables
 * pair a short text with hand-worked counts, and CountText runs the whole text as one file. The
 * literal tests go further: ExpectLiteralCase feeds the same lines one by one to
 * CStepCountInfo::ClassifyLine, compares the code and comment text of each, and then holds the
 * whole-file counts to the sums of those texts. PrepareFile has to come before the first line,
 * because the state of an open literal or comment is carried from line to line until it is called
 * again. The last tests aim at the scan of long lines and at languages built by hand in a
 * CExtInfo.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/StepCountInfo.h"
#include "tests/CountText.h"
#include "tests/TestSupport.h"

namespace {

using ClassifyTest = ::testing::Test;

// One row: a whole file's text, the extension that picks its language, and the counts it must
// give. Since the text is a std::string, a row can be joined from pieces, as the fixed form row
// does with `wide`.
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
      {"C# verbatim string", u"cs", "var s = @\"x\"; /* y */", {1, 1, 10, 0, 0, 7, 1}},
      {"Japanese comment and literal", u"cpp", "s = \"漢字\"; // コメント", {1, 1, 7, 0, 0, 7, 1}},
  };
  // All rows fail at the same EXPECT_EQ, so the trace with the row's name is what tells them
  // apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountText(c.ext, U16(c.text)), c.expected);
  }
}

// The rules the languages beyond the C family add: nesting, literals that end
// with their line or at their own closing token, template holes, docstrings,
// here-documents, tokens that count only in some places, and COBOL's forms.
TEST_F(ClassifyTest, EveryLanguageKeepsItsOwnRules) {
  // Fills columns 1 to 72 of a fixed form line, so that the CODE joined to it starts at column 73
  // and the line counts as blank. In the same row the D in column 7 is not counted either:
  // "000300D    DISPLAY X." gives the 9 characters of "DISPLAYX.".
  const std::string wide(72, ' ');
  // The here-document row shows how the sums are made: "cat<<-END" is 9, "# text" is 6 as text of
  // the document, the indented END is 3 and "cat<<<x" is 7, together 25. The last "# c" is a
  // comment, which proves that the document was closed and that <<< opened none. In the row before
  // it, # starts a comment only after the semicolon, leaving 15 code characters.
  const Case cases[] = {
      {"block comments nest in Kotlin", u"kt", "/* a /* b */ c */ x", {1, 1, 1, 0, 0, 17, 1}},
      {"a nested comment left open goes on", u"kt", "/* /* */\nx */ y", {2, 1, 1, 1, 0, 12, 1}},
      {"block comments do not nest in Java", u"java", "/* /* */ x */", {1, 1, 3, 0, 0, 8, 1}},
      {"a text block closes only at three quotes", u"java", "s = \"\"\"\n\"a\\\"\"\"\n\"\"\";",
       {3, 3, 15, 0, 0, 0, 0}},
      {"a one-line string ends with its line", u"js", "s = 'it\n// c", {2, 1, 5, 1, 0, 4, 0}},
      {"a template literal spans lines", u"js", "t = `a\n// b`", {2, 2, 9, 0, 0, 0, 0}},
      {"holes nest, and a brace in a string closes none", u"js",
       "`a ${ `b ${c}` + \"}\" } d` // e", {1, 1, 21, 0, 0, 4, 1}},
      {"a comment in a hole is comment", u"ts", "`${a /* b */}`", {1, 1, 6, 0, 0, 7, 1}},
      {"a docstring is comment, a string after code is not", u"py",
       "\"\"\"doc\"\"\"\nx = \"\"\"s\"\"\"", {2, 1, 9, 1, 0, 9, 0}},
      {"code after a docstring makes its line effective", u"py", "'''a''' + b",
       {1, 1, 2, 0, 0, 7, 1}},
      {"a prefixed triple-quoted string is code", u"py", "r\"\"\"doc\"\"\"",
       {1, 1, 10, 0, 0, 0, 0}},
      {"# after a word or $ is no comment", u"sh", "echo $# a#b ${#x};# c",
       {1, 1, 15, 0, 0, 3, 1}},
      {"<<- ends at an indented word, <<< opens nothing", u"sh",
       "cat <<-END\n\t# text\n\tEND\ncat <<< x # c", {4, 4, 25, 0, 0, 3, 1}},
      {"=begin counts only first on a line", u"rb", "x =begin\n=begin\n=end not\ny",
       {4, 2, 8, 2, 0, 14, 0}},
      {"a << b opens nothing, <<~ ends at an indented word", u"rb",
       "a << b\nt = <<~X\n  # x\n  X\n# c", {5, 4, 14, 1, 0, 3, 0}},
      {"PHP's #[ is code, and a nowdoc", u"php", "#[A] # c\n$x = <<<'T'\n// t\nT;",
       {4, 4, 19, 0, 0, 3, 1}},
      {"PowerShell block comment and here-string", u"ps1", "<# a #> x\n@'\n# t\n'@",
       {4, 4, 8, 0, 0, 7, 1}},
      {"Go raw strings take no escapes", u"go", "s := `a\\` // c", {1, 1, 7, 0, 0, 4, 1}},
      {"HTML comment between code", u"html", "<p><!-- a --></p>", {1, 1, 7, 0, 0, 10, 1}},
      {"XML CDATA holds comment tokens over lines", u"xml", "<![CDATA[\n<!-- -->\n]]> <!-- c -->",
       {3, 3, 20, 0, 0, 10, 1}},
      {"// is code in CSS", u"css", "a{} // b", {1, 1, 6, 0, 0, 0, 0}},
      {"// is a comment in SCSS", u"scss", "a{} // b", {1, 1, 3, 0, 0, 4, 1}},
      {"fixed form: columns 1-6 and 73 on are not looked at", u"cbl",
       "000100\n" + wide + "CODE\n000300D    DISPLAY X.\n      *comment", {4, 1, 9, 1, 2, 8, 0}},
      {"lines that end by column 7 hold no code", u"cbl", "12\n1234567\n      *",
       {3, 0, 0, 1, 2, 1, 0}},
      {"a directive switches to free form and back", u"cob",
       "       >>SOURCE FREE\n*> c\nMOVE A TO B.\n>>SOURCE FIXED\n      * c",
       {5, 3, 34, 2, 0, 7, 0}},
      {"$SET SOURCEFORMAT names the form too", u"cbl", "      $SET SOURCEFORMAT\"FREE\"\n*> c",
       {2, 1, 21, 1, 0, 4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountText(c.ext, U16(c.text)), c.expected);
  }
}

// One line of a literal case: the line, and the code and comment texts it gives.
struct Line {
  const char* text;
  const char* code;
  const char* comment;
};

// The lines form one file and depend on each other: a literal that one leaves open changes how the
// next is read. A row that ends inside a literal has to set openAtEnd, since the check fails on a
// difference either way.
struct LiteralCase {
  const char* name;
  std::vector<Line> lines;
  bool openAtEnd = false;  // a literal is still open after the last line
};

// Classifies the lines in order, as one file, checking each line's texts and
// the state left at the end; then counts the lines as a file, as bytes and as
// UTF-16, against the counts those texts make.
void ExpectLiteralCase(const char16_t* ext, const LiteralCase& c) {
  // The same table is run for several extensions, so the trace names the language as well as the
  // row.
  SCOPED_TRACE(DisplayToUtf8(ext) + ": " + c.name);
  const CItemFile item("/v/x." + DisplayToUtf8(ext));
  CStepCountInfo info;
  // Called once, before the loop and not for each line: it clears the state, and the rows over
  // several lines need that state kept between them.
  info.PrepareFile(&item);
  Counts expected{};
  std::u16string text;
  for (const Line& line : c.lines) {
    std::u16string comment;
    EXPECT_EQ(DisplayToUtf8(info.ClassifyLine(U16(line.text), comment)), line.code) << line.text;
    EXPECT_EQ(DisplayToUtf8(comment), line.comment) << line.text;
    // Rebuilds the file for the second check. Every line gets a line feed, the last one too, and
    // the expected line count requires that this closing line feed adds no line.
    text += U16(line.text) + u"\n";
    // Sizes are taken after the conversion to UTF-16, since the counts are in its units and not in
    // UTF-8 bytes. `s="漢\\";` is 8 units but 10 bytes.
    const auto code = static_cast<uint32_t>(U16(line.code).size());
    const auto commentChars = static_cast<uint32_t>(U16(line.comment).size());
    ++expected.lines;
    // Code decides before comment: a line with both is effective and mixed, not a comment line. A
    // line inside an open literal that holds nothing but spaces gives two empty texts and so is
    // blank.
    if (code == 0 && commentChars == 0) {
      ++expected.blankLines;
    } else if (code != 0) {
      ++expected.effectiveLines;
      expected.effectiveChars += code;
      expected.commentChars += commentChars;
      if (commentChars != 0) ++expected.mixedLines;
    } else {
      ++expected.commentLines;
      expected.commentChars += commentChars;
    }
  }
  // A literal wrongly left open or closed on the last line may not show in that line's texts, so
  // the state itself is compared too.
  EXPECT_EQ(info.m_classifyState.m_openQuote != 0, c.openAtEnd);
  // Counts the joined text apart from `info`, so the whole-file count and the line by line
  // classification have to agree.
  EXPECT_EQ(CountText(ext, text), expected);
}

// Literals of every C-family language: a backslash takes the next character
// with it, "" stays an escape, a literal left open goes on into the next lines.
TEST_F(ClassifyTest, CFamilyLiteralsCloseWhereTheyShould) {
  // Backslashes are taken in pairs from the left. In `s = "\\\"` the first two are a pair and the
  // third takes the quote, so the literal stays open and the "// x" of the next line is code. A
  // backslash at the end of a line does not reach into the next: a quote that starts the next line
  // closes the literal.
  const LiteralCase cases[] = {
      {"escaped backslash then line comment", {{R"~(s = "\\"; // c)~", R"~(s="\\";)~", "// c"}}},
      {"escaped backslash in a character literal then block comment",
       {{R"~(c = '\\'; /* c */ d)~", R"~(c='\\';d)~", "/* c */"}}},
      {"path ending in a backslash, comments on this line and the next",
       {{R"~(p = "C:\\dir\\"; /* a */ // b)~", R"~(p="C:\\dir\\";)~", "/* a */// b"},
        {"/* c */ x // d", "x", "/* c */// d"}}},
      {"escaped quotes and apostrophes",
       {{R"~(s = "a\"b\'c"; t = '\''; // c)~", R"~(s="a\"b\'c";t='\'';)~", "// c"}}},
      {"any character after a backslash", {{R"~(s = "\q\\\"" // c)~", R"~(s="\q\\\"")~", "// c"}}},
      {"nested quote characters",
       {{R"~(s = "it's"; c = '"'; // "q")~", R"~(s="it's";c='"';)~", R"~(// "q")~"}}},
      {"doubled quote is an escape, tried after the backslash",
       {{R"~(s = "a\\""b" // c)~", R"~(s="a\\""b")~", "// c"}}},
      {"backslash as the last character leaves the literal open",
       {{R"~(s = "a\)~", R"~(s="a\)~", ""}, {R"~(" // c)~", "\"", "// c"}}},
      {"left open at the line end: comment tokens are text",
       {{R"~(s = "a // b)~", R"~(s="a // b)~", ""},
        {R"~(/* c */ "; /* d */)~", R"~(/* c */ ";)~", "/* d */"},
        {"// e", "", "// e"}}},
      {"left open at the end of the file",
       {{R"~(s = "\\\")~", R"~(s="\\\")~", ""}, {"  // x  ", "// x", ""}},
       true},
      {"character literal left open", {{R"~(c = '\\\'a // x)~", R"~(c='\\\'a // x)~", ""}}, true},
      {"blank lines stay blank inside a literal",
       {{R"~(s = "a\)~", R"~(s="a\)~", ""},
        {"   ", "", ""},
        {R"~(\\" // c)~", R"~(\\")~", "// c"}}},
      {"quote inside comments opens nothing",
       {{R"~(/* " */ x // ")~", "x", R"~(/* " */// ")~"}, {"y", "y", ""}}},
      {"Japanese text", {{"s = \"漢\\\\\"; // コメント", "s=\"漢\\\\\";", "// コメント"}}},
  };
  // Each row must read the same in all four languages. A raw string opener such as R"x( or a
  // verbatim @" does not belong in this table, because its result depends on the extension.
  for (const char16_t* ext : {u"c", u"cpp", u"h", u"cs"}) {
    for (const LiteralCase& c : cases) ExpectLiteralCase(ext, c);
  }
}

// C++ raw strings, in .cpp and .h files only.
TEST_F(ClassifyTest, RawStringsCloseOnlyAtTheirDelimiter) {
  // A raw string ends only at ")", its delimiter and a quote together: R"xy(a )" b)x" )xy" runs
  // past )" and )x" to )xy". The rows that must not open one end in "// c", which shows the
  // difference: read as an ordinary string, the literal closes at its next unescaped quote and the
  // comment is found, while a raw string would swallow it.
  const LiteralCase cases[] = {
      {"quote, backslash and comment tokens inside",
       {{R"~(s = R"(a " \ /* b // c)"; // d)~", R"~(s=R"(a " \ /* b // c)";)~", "// d"}}},
      {"delimiter", {{R"~(R"xy(a )" b)x" )xy" /* c */)~", R"~(R"xy(a )" b)x" )xy")~", "/* c */"}}},
      {"each prefix",
       {{R"~(u8R"(\)", uR"(\)", UR"(\)", LR"(\)" // c)~", R"~(u8R"(\)",uR"(\)",UR"(\)",LR"(\)")~",
         "// c"}}},
      {"empty, then a comment on the next line",
       {{R"~(x = R"()")~", R"~(x=R"()")~", ""}, {"// c", "", "// c"}}},
      {"over three lines, delimiter carried",
       {{R"~(s = R"--(one // a)~", R"~(s=R"--(one // a)~", ""},
        {R"~(  /* two */ )" )-" "  )~", R"~(/* two */ )" )-" ")~", ""},
        {R"~()--"; // c)~", R"~()--";)~", "// c"},
        {R"~(/* d */ x)~", "x", "/* d */"}}},
      {"left open at the end of the file",
       {{R"~(R"x(a)~", R"~(R"x(a)~", ""}, {R"~()" // )x )~", R"~()" // )x)~", ""}},
       true},
      {"quote as delimiter", {{R"~(R""(a)" )"" // c)~", R"~(R""(a)" )"")~", "// c"}}},
      {"sixteen-character delimiter",
       {{R"~(R"0123456789abcdef(a)0123456789abcdef" // c)~",
         R"~(R"0123456789abcdef(a)0123456789abcdef")~", "// c"}}},
      {"opens after a comment, a literal or punctuation",
       {{R"~(/**/R"x(" // )x" + "a"R"x(" // )x" // c)~", R"~(R"x(" // )x"+"a"R"x(" // )x")~",
         "/**/// c"}}},
      // The token does not open a raw string where R is the end of an identifier
      // or number, or where no valid delimiter and "(" follow on the line.
      {"after an identifier", {{R"~(FOOR"x(" // c)x")~", R"~(FOOR"x(")~", R"~(// c)x")~"}}},
      {"after an identifier, prefixed", {{R"~(au8R"x(" // c)~", R"~(au8R"x(")~", "// c"}}},
      {"after a digit or underscore", {{R"~(8R"x(" _R"x(" // c)~", R"~(8R"x("_R"x(")~", "// c"}}},
      {"lower-case r, U8R", {{R"~(r"x(" U8R"x(" // c)~", R"~(r"x("U8R"x(")~", "// c"}}},
      {"space in the delimiter", {{R"~(R"a b(" // c)~", R"~(R"a b(")~", "// c"}}},
      {"backslash in the delimiter", {{R"~(R"a\"(" // c)~", R"~(R"a\"(")~", "// c"}}},
      {"seventeen-character delimiter",
       {{R"~(R"0123456789abcdefg(" // c)~", R"~(R"0123456789abcdefg(")~", "// c"}}},
      {"no ( on the line", {{R"~(R"abc" // c)~", R"~(R"abc")~", "// c"}}},
      {"Japanese text", {{"R\"(漢 \" )\" // コ", "R\"(漢 \" )\"", "// コ"}}},
  };
  for (const char16_t* ext : {u"cpp", u"h"}) {
    for (const LiteralCase& c : cases) ExpectLiteralCase(ext, c);
  }
  // In C and C#, R is an identifier before an ordinary string.
  for (const char16_t* ext : {u"c", u"cs"}) {
    // As an ordinary string the literal is "x(" and the rest is a comment. Read as a raw string,
    // the line would be code up to )x" and have no comment at all.
    ExpectLiteralCase(ext,
                      {"no raw strings", {{R"~(R"x(" // c)x")~", R"~(R"x(")~", R"~(// c)x")~"}}});
  }
}

// C# verbatim strings: a backslash is text, only "" escapes.
TEST_F(ClassifyTest, VerbatimStringsTakeBackslashesAsText) {
  // In `@"a"" \` the doubled quote is an escape, so the literal goes on. The next line, `\"" //
  // c`, has a backslash that is text and one more escape, and leaves it open still. With a space
  // after the @ the string is an ordinary one, where \" is an escape, so the line's end is inside
  // the literal.
  const LiteralCase cases[] = {
      {"path ending in a backslash", {{R"~(p = @"C:\dir\"; // c)~", R"~(p=@"C:\dir\";)~", "// c"}}},
      {"doubled quotes", {{R"~(@"say ""hi"" \" /* c */)~", R"~(@"say ""hi"" \")~", "/* c */"}}},
      {"interpolated, both orders",
       {{R"~($@"{a}\" + @$"{b}\" // c)~", R"~($@"{a}\"+@$"{b}\")~", "// c"}}},
      {"over lines, comment tokens are text",
       {{R"~(s = @"one \)~", R"~(s=@"one \)~", ""},
        {"// two", "// two", ""},
        {R"~(/* "" */ "; /* c */)~", R"~(/* "" */ ";)~", "/* c */"},
        {"// d", "", "// d"}}},
      {"left open at the end of the file",
       {{R"~(@"a"" \)~", R"~(@"a"" \)~", ""}, {R"~(\"" // c)~", R"~(\"" // c)~", ""}},
       true},
      {"@ followed by a space is no verbatim string",
       {{R"~(@ "\" // c)~", R"~(@"\" // c)~", ""}},
       true},
      {"verbatim identifier", {{"@x = 1; // c", "@x=1;", "// c"}}},
  };
  for (const LiteralCase& c : cases) ExpectLiteralCase(u"cs", c);
  // The backslash escapes the second quote here, so the literal is still open at the end. In C#
  // the same line closes at that quote and "// c" is a comment.
  ExpectLiteralCase(
      u"cpp", {"no verbatim strings in C++", {{R"~(@"\" // c)~", R"~(@"\" // c)~", ""}}, true});
}

// VB and SQL keep their own single escape: no backslash, no prefixes.
TEST_F(ClassifyTest, VbAndSqlLiteralsKeepTheirRules) {
  ExpectLiteralCase(u"vb",
                    {"backslash is text", {{R"~(p = "C:\dir\" ' c)~", R"~(p="C:\dir\")~", "' c"}}});
  // The second line starts inside the literal, so its first apostrophe is text. The quote after d
  // closes the literal, and only the next apostrophe starts a comment.
  ExpectLiteralCase(u"vb", {"doubled quote, left open",
                            {{R"~(s = "a""b ' c)~", R"~(s="a""b ' c)~", ""},
                             {R"~(' d" ' e)~", R"~(' d")~", "' e"}}});
  ExpectLiteralCase(u"vb", {"no prefixes", {{R"~(x = @"a\" ' c)~", R"~(x=@"a\")~", "' c"}}});
  ExpectLiteralCase(
      u"sql", {"backslash is text", {{R"~(p = 'C:\dir\' -- c)~", R"~(p='C:\dir\')~", "-- c"}}});
  ExpectLiteralCase(u"sql", {"doubled apostrophe, left open",
                             {{R"~(s = 'it''s -- c)~", R"~(s='it''s -- c)~", ""},
                              {R"~(/* d' /* e */)~", R"~(/* d')~", "/* e */"}}});
}

// Compares the texts themselves, not just their sizes, so a wrong split that happens to give the
// right counts is caught. White space goes even between words: "int i;" becomes "inti;".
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
    // Starts the output filled, to require that ClassifyLine replaces what is there. With an empty
    // string, one that appended would pass as well.
    std::u16string comment = u"stale";
    EXPECT_EQ(info.ClassifyLine(U16(c.line), comment), U16(c.code));
    EXPECT_EQ(comment, U16(c.comment));
  }
}

// The order of the calls is the test: each line is read in the state the one before it left. The
// second line closes the comment opened in the first, so its b is code again.
TEST_F(ClassifyTest, StateCarriesAcrossLinesAndResetsPerFile) {
  const CItemFile item("/v/x.c");
  CStepCountInfo info;
  info.PrepareFile(&item);
  std::u16string comment;
  info.ClassifyLine(u"a /* open", comment);
  EXPECT_NE(info.m_classifyState.m_inBlockComment, 0);
  EXPECT_EQ(info.ClassifyLine(u"still */ b", comment), u"b");
  EXPECT_EQ(comment, u"still */");
  info.ClassifyLine(u"\"open", comment);
  // For an ordinary string the state holds the quote character that opened it, and 0 means that no
  // literal is open.
  EXPECT_EQ(info.m_classifyState.m_openQuote, u'"');
  // Even the same item starts afresh: the literal left open above must not carry over into the
  // next count.
  info.PrepareFile(&item);
  EXPECT_EQ(info.m_classifyState.m_openQuote, 0);
  EXPECT_EQ(info.m_classifyState.m_inBlockComment, 0);
}

// The language is put together by hand here, not looked up by extension. The comments are "REM
// note", "REm" and "rEMx", 8 + 3 + 4 = 15 characters. The last one shows that the token needs no
// word boundary after it.
TEST_F(ClassifyTest, TokensMatchIgnoringAsciiCase) {
  CExtInfo rem;
  rem.m_lineComment = u"rem";
  rem.m_blockBegin = u"<#";
  rem.m_blockEnd = u"#>";
  EXPECT_EQ(CountText(rem, u"x REM note\nREm\nrEMx"), (Counts{3, 1, 1, 2, 0, 15, 1}));
}

// Long lines are scanned sixteen characters at a time, with the last few
// taken from the sixteen that end the line: every token must be found
// wherever it falls in such a block. Each line is built from pieces whose
// code and comment sizes are known, with the first piece's length swept so
// that the rest lands at every offset. The wide filler takes the UTF-16 path
// with units from both halves of the range (漢 U+6F22, Ａ U+FF21).
TEST_F(ClassifyTest, TokensAreFoundAtEveryOffsetOfLongLines) {
  // A piece's code and comment are the characters it adds to each count. This holds only if it is
  // complete in itself, closing what it opens. A line comment takes all that follows, so `line`
  // may stand only at the end of a shape.
  struct Piece {
    const char* text;
    uint32_t code, comment;
  };
  const Piece string{"\"a \\\" b\"", 8, 0};         // "a \" b"
  const Piece apostrophe{"'\\''", 4, 0};            // '\''
  const Piece backslash{"\"a\\\\\"", 5, 0};         // "a\\"
  const Piece raw{"R\"x(a ) \" b)x\"", 14, 0};      // R"x(a ) " b)x"
  const Piece verbatim{"@\"a \\ \"\" b\"", 11, 0};  // @"a \ "" b"
  const Piece block{"/* c  c */", 0, 10};
  const Piece line{"// t  t", 0, 7};
  const struct {
    const char16_t* ext;
    std::vector<std::vector<Piece>> shapes;
  } languages[] = {
      {u"c",
       {{string, block, {"y", 1, 0}, line},
        {apostrophe, {"yy", 2, 0}, string, string},
        {backslash, block, backslash, line},
        {block, block, {"z", 1, 0}},
        {line}}},
      {u"cpp", {{raw, block, {"y", 1, 0}, raw, line}, {raw, raw}}},
      {u"cs", {{verbatim, block, {"y", 1, 0}, verbatim, line}, {verbatim, verbatim}}},
  };
  for (const auto& language : languages) {
    for (const char* filler : {"x", "\t", "漢", "Ａ"}) {
      const bool blank = std::string_view(filler) == "\t";
      // Forty lengths run through more than two blocks of sixteen, so every offset within a block
      // comes up at least twice.
      for (size_t k = 1; k <= 40; ++k) {
        for (const std::vector<Piece>& shape : language.shapes) {
          std::string text;
          for (size_t r = 0; r < k; ++r) text += filler;
          // Each filler is one UTF-16 unit, so k of them add k code characters, although 漢 and Ａ
          // take three bytes each in the UTF-8 text. Tabs outside a literal add nothing.
          uint32_t code = blank ? 0 : static_cast<uint32_t>(k);
          uint32_t comment = 0;
          for (const Piece& piece : shape) {
            // The white space between pieces adds to neither count, but the pieces need it. Right
            // after an x, the R of a raw string would be the end of an identifier, and two strings
            // side by side would meet in a doubled quote, which is an escape.
            text += std::string(" \t ") + piece.text;
            code += piece.code;
            comment += piece.comment;
          }
          SCOPED_TRACE(text);
          const bool hasCode = code != 0;
          // No text is blank, since every shape holds a piece. With three x, the first C shape has
          // 3 + 8 + 1 = 12 code and 10 + 7 = 17 comment characters on a mixed line. Tabs before a
          // lone line comment give a comment line with 7.
          const Counts expected{1, hasCode, code, !hasCode, 0, comment, hasCode && comment != 0};
          EXPECT_EQ(CountText(language.ext, U16(text)), expected);
        }
      }
    }
  }
}

// A token starting with a character of 128 or more cannot go into the tables
// the long-line scan uses; such a language must still find it anywhere.
TEST_F(ClassifyTest, WideTokensAreFoundInLongLines) {
  CExtInfo wide;
  wide.m_lineComment = u"＃";  // U+FF03
  wide.m_blockBegin = u"«";
  wide.m_blockEnd = u"»";
  // Twenty characters put the tokens past the first block of sixteen, so that they have to be
  // found by the scan of long lines.
  const std::u16string run(20, u'x');
  EXPECT_EQ(CountText(wide, run + u" ＃ note"), (Counts{1, 1, 20, 0, 0, 6, 1}));
  EXPECT_EQ(CountText(wide, run + u" «a»" + run), (Counts{1, 1, 40, 0, 0, 3, 1}));
  // A wide prefix before an ASCII quote, and a wide quote.
  CLiteralSyntax prefixed;
  // The opening token is the prefix and the quote together, and the literal ends at the plain
  // quote.
  prefixed.m_open = u"§\"";
  wide.AddLiteral(prefixed);
  CLiteralSyntax wideQuote;
  wideQuote.m_open = u"＂";  // U+FF02
  wide.AddLiteral(wideQuote);
  // The 20 of the run and the 8 of the literal make 28. The ＃ inside the literal is text, and the
  // one after it starts the comment.
  EXPECT_EQ(CountText(wide, run + u" §\"a ＃ b\" ＃ c"), (Counts{1, 1, 28, 0, 0, 3, 1}));
  EXPECT_EQ(CountText(wide, run + u" ＂a ＃＂ ＃ c"), (Counts{1, 1, 25, 0, 0, 3, 1}));
  // Without its prefix the ASCII quote opens nothing in this language, so it counts as 2 code
  // characters with the a, and the ＃ after it starts a comment.
  EXPECT_EQ(CountText(wide, run + u" \"a ＃ c"), (Counts{1, 1, 22, 0, 0, 3, 1}));
}

}  // namespace
