/*
 * Checks how TOML text becomes language rows, and what is reported when it is refused. One test
 * feeds a parsed row to the line counter, so the row is proved by use as well as by its fields. A
 * table of bad texts fixes the position and, where given, the wording of each refusal. The
 * remaining tests load by path from disk and work out the user's own file from XDG_CONFIG_HOME and
 * HOME, which they put back afterwards.
 */
#include "engine/LanguageDefinitions.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/CountText.h"
#include "tests/TestSupport.h"

namespace {

// A language with two block comment forms, one nesting, and a string whose
// doubled quote is an escape.
constexpr const char* kPascal = R"toml(# Pascal
[[language]]
key = "pas"
name = "Pascal"
extensions = [".PAS", "pp"]
filenames = ["Pasfile"]
line_comments = ["//"]
block_comments = [{ begin = "{", end = "}" },
                  { begin = "(*", end = "*)", nested = true }]
strings = [{ open = "'", doubled = true }]
)toml";

TEST(LanguageDefinitionsTest, GoodFileGivesRowsTheClassifierCounts) {
  CLanguageDefinitions definitions;
  CDefinitionError error;
  ASSERT_TRUE(ParseLanguageDefinitions("l.toml", kPascal, definitions, error)) << error.Text();
  // Asserted rather than expected, because rows[0] is bound next and would be out of range in an
  // empty list.
  ASSERT_EQ(definitions.rows.size(), 1u);
  const CExtInfo& pas = definitions.rows[0];
  EXPECT_EQ(pas.m_key, u"pas");
  // Extensions are normalised: ".PAS" loses its dot and its capitals, and the order of the file is
  // kept. File names keep their case, so "Pasfile" comes back unchanged.
  EXPECT_EQ(pas.m_extensions, (CStrArray{u"pas", u"pp"}));
  EXPECT_EQ(pas.m_fileNames, (CStrArray{u"Pasfile"}));
  EXPECT_TRUE(pas.m_tickedAtStart);
  EXPECT_TRUE(definitions.replaced.empty());

  // Each line falls into exactly one of effective, comment or blank: 3 + 6 + 1 = 10. The mixed
  // line "x := 1; (* tail *)" is one of the three effective ones and is not added again.
  const Counts c = CountText(pas, U16("program p;\n"
                                      "{ a comment\n"
                                      "  still }\n"
                                      "(* outer (* inner *) still outer *)\n"
                                      "s := 'it''s { no comment';\n"
                                      "\n"
                                      "// line\n"
                                      "x := 1; (* tail *)\n"
                                      "(* (* unclosed inner *)\n"
                                      "y := 2; *)\n"));
  EXPECT_EQ(c.lines, 10u);
  // The doubled quote in 'it''s { no comment' must leave the string open. If it ended there, "{"
  // would open a comment that no later "}" closes, and "x := 1;" would be lost from this count.
  EXPECT_EQ(c.effectiveLines, 3u) << c;  // program, s :=, x :=
  EXPECT_EQ(c.commentLines, 6u) << c;    // the nested comment swallows "y := 2;"
  EXPECT_EQ(c.blankLines, 1u) << c;
  EXPECT_EQ(c.mixedLines, 1u) << c;
}

TEST(LanguageDefinitionsTest, BuiltInKeyIsReplacedKeepingItsTick) {
  CLanguageDefinitions definitions;
  CDefinitionError error;
  ASSERT_TRUE(ParseLanguageDefinitions("l.toml",
                                       "[[language]]\nkey = \"java\"\nname = \"Java 8\"\n"
                                       "extensions = [\"java\", \"jav\"]\nline_comments = [\"//\"]\n",
                                       definitions, error))
      << error.Text();
  ASSERT_EQ(definitions.replaced.size(), 1u);
  EXPECT_EQ(definitions.replaced[0].key, u"java");
  EXPECT_EQ(definitions.replaced[0].line, 2u);
  EXPECT_FALSE(definitions.rows[0].m_tickedAtStart);  // as the built-in Java
}

// Each bad file is refused whole, at the place of its first fault.
TEST(LanguageDefinitionsTest, BadFilesAreRefusedWithLineAndColumn) {
  const std::string head = "[[language]]\nkey = \"x\"\nname = \"X\"\nextensions = [\"xx\"]\n";
  const struct {
    std::string text;
    // Both count from 1, and a faulty value is located at its opening quote: in extensions =
    // ["XX"] that is column 15.
    uint32_t line, column;
    std::string reason;
  } cases[] = {
      {"[[language]\n", 1, 12, ""},  // TOML syntax, as the parser words it
      {"lang = 1\n", 1, 1, "unknown key 'lang' in the file"},
      {head + "colour = \"red\"\n", 5, 1, "unknown key 'colour' in a language"},
      {head + "strings = [{ open = \"'\", quote = \"'\" }]\n", 5, 26, "unknown key 'quote' in a string"},
      {head + "block_comments = [{ begin = \"/*\", end = \"*/\", nest = true }]\n", 5, 47,
       "unknown key 'nest' in a block comment"},
      {"[[language]]\nname = \"X\"\nextensions = [\"xx\"]\n", 1, 1, "missing key 'key'"},
      {head + "line_comments = [\"#\", \"\"]\n", 5, 23, "empty marker in 'line_comments'"},
      {head + "block_comments = [{ begin = \"\", end = \"*/\" }]\n", 5, 29, "'begin' must not be empty"},
      {head + "line_comments = [\"'\"]\nstrings = [{ open = \"'\" }]\n", 5, 18,
       "comment marker ''' is also a string opener"},
      {head + "block_comments = [{ begin = \"<<\", end = \">>\" }]\nstrings = [{ open = \"<<\" }]\n", 5, 29,
       "comment marker '<<' is also a string opener"},
      {head + "[[language]]\nkey = \"y\"\nname = \"Y\"\nextensions = [\"XX\"]\n", 8, 15,
       "extension 'xx' is claimed by 'x' too"},
      {head + "[[language]]\nkey = \"x\"\nname = \"Y\"\nextensions = [\"yy\"]\n", 6, 7,
       "language 'x' is defined twice"},
      {"[[language]]\nkey = \"x\"\nname = \"X\"\nextensions = [\"java\"]\n", 4, 15,
       "extension 'java' belongs to the built-in language 'java'; define key 'java' to replace it"},
      {"[[language]]\nkey = \"x\"\nname = \"X\"\nextensions = \"xx\"\n", 4, 14,
       "'extensions' must be an array of strings"},
      {"[[language]]\nkey = \"x\"\nname = \"X\"\nextensions = [\"xx\", 3]\n", 4, 21,
       "'extensions' must be an array of strings"},
      {"[[language]]\nkey = 7\n", 2, 7, "'key' must be a string"},
      {"[[language]]\nkey = \"C++\"\nname = \"X\"\nextensions = [\"xx\"]\n", 2, 7,
       "'key' may hold only a-z, 0-9, '_' and '-'"},
      {head + "strings = [{ open = \"'\", multiline = \"yes\" }]\n", 5, 38, "'multiline' must be true or false"},
      {head + "strings = [{ open = \"'\", escape = \"\\\\\\\\\" }]\n", 5, 35,
       "'escape' must be one character, not a blank"},
      {head + "strings = [{ open = \"R'\", raw = true, close = \"'\" }]\n", 5, 12,
       "a raw string takes no 'close', 'escape' or 'doubled'"},
      {"[[language]]\nkey = \"x\"\nname = \"X\"\n", 1, 1, "language 'x' has no extensions and no filenames"},
      {"language = [1]\n", 1, 13, "'language' must be an array of tables"},
  };
  for (const auto& c : cases) {
    // Fresh objects for each case, so that neither rows nor an error left by the previous text can
    // satisfy the checks below.
    CLanguageDefinitions definitions;
    CDefinitionError error;
    EXPECT_FALSE(ParseLanguageDefinitions("bad.toml", c.text, definitions, error)) << c.text;
    EXPECT_EQ(error.path, "bad.toml");
    EXPECT_EQ(error.line, c.line) << c.text << error.Text();
    EXPECT_EQ(error.column, c.column) << c.text << error.Text();
    // A case without a reason leaves the wording to the TOML parser; the check after this block
    // still demands that there is some.
    if (!c.reason.empty()) {
      EXPECT_EQ(error.reason, c.reason) << c.text;
    }
    EXPECT_FALSE(error.reason.empty());
    // This matters most where the first language is valid and the second is at fault, as with the
    // extension claimed twice: the good first row must not remain either.
    EXPECT_TRUE(definitions.rows.empty()) << "nothing of a bad file is kept";
  }
}

TEST(LanguageDefinitionsTest, ErrorTextAndMissingFile) {
  EXPECT_EQ((CDefinitionError{"a.toml", 3, 7, "why"}.Text()), "a.toml:3:7: why");
  CLanguageDefinitions definitions;
  CDefinitionError error;
  // Both failing loads share one error object, so the second must replace the text of the first.
  // Neither failure has a position, and the text then goes straight from path to reason.
  EXPECT_FALSE(LoadLanguageDefinitions("/nonexistent/l.toml", definitions, error));
  EXPECT_EQ(error.Text(), "/nonexistent/l.toml: No such file or directory");
  EXPECT_FALSE(LoadLanguageDefinitions("/", definitions, error));
  EXPECT_EQ(error.Text(), "/: is a folder, not a file");
}

TEST(LanguageDefinitionsTest, LoadedFileCarriesItsSha256) {
  TempDir dir;
  const std::string path = dir.Write("l.toml", "");
  CLanguageDefinitions definitions;
  CDefinitionError error;
  ASSERT_TRUE(LoadLanguageDefinitions(path, definitions, error)) << error.Text();
  // The digest is expected in lower-case hex, and the path exactly as it was passed in.
  EXPECT_EQ(definitions.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(definitions.path, path);
}

TEST(LanguageDefinitionsTest, ConfigPathFollowsXdgThenHome) {
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  // The values are copied before the first setenv, which may invalidate what getenv returned. A
  // null pointer cannot initialise a std::string, hence the fallback; the pointers themselves
  // still tell an unset variable from an empty one.
  const std::string config = savedConfig ? savedConfig : "", home = savedHome ? savedHome : "";
  setenv("HOME", "/h", 1);
  setenv("XDG_CONFIG_HOME", "/x", 1);
  // HOME is set as well, so this shows that an absolute XDG_CONFIG_HOME takes precedence.
  EXPECT_EQ(UserLanguagesPath(), "/x/velmora/languages.toml");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(UserLanguagesPath(), "/h/.config/velmora/languages.toml");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(UserLanguagesPath(), "/h/.config/velmora/languages.toml");
  // The saved pointers are only tested for null here; the text comes from the copies. The checks
  // above are EXPECTs, so a failed one still reaches this restoration, which an ASSERT would skip
  // and leave later tests in the process with the altered environment.
  savedConfig ? setenv("XDG_CONFIG_HOME", config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
