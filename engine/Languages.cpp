// The languages Velmora counts. Adding a language is one entry below and one
// sample file under tests/samples/ whose first line states its counts; every
// list a user sees, and the tests, follow from here.
#include <vector>

#include "engine/ExtInfo.h"

// Each entry names only the fields it sets, by name; the others keep their
// defaults, which is what GCC's warning about them would have us spell out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A literal in which a backslash takes the next character along, and
// `escape`, when given, is an escape too.
CLiteralSyntax Escaped(const char16_t* open, const char16_t* escape = nullptr) {
  CLiteralSyntax literal{.m_open = open, .m_escapeChar = u'\\'};
  if (escape != nullptr) literal.m_escapes.emplace_back(escape);
  return literal;
}

// A literal whose only escape is its doubled quote (VB, SQL, C# verbatim).
CLiteralSyntax Doubled(const char16_t* open, const char16_t* escape) {
  return {.m_open = open, .m_escapes = {escape}};
}

// A raw literal: open, delimiter, "(", ... ")", delimiter, quote.
CLiteralSyntax Raw(const char16_t* open) { return {.m_open = open, .m_raw = true}; }

// The C family: a backslash takes the next character with it, and "" stays
// an escape inside a string.
std::vector<CLiteralSyntax> CLiterals() { return {Escaped(u"\"", u"\"\""), Escaped(u"'")}; }

// C++: C's literals and raw strings, bare and with an encoding prefix.
std::vector<CLiteralSyntax> CppLiterals() {
  std::vector<CLiteralSyntax> literals = CLiterals();
  for (const char16_t* open : {u"R\"", u"u8R\"", u"uR\"", u"UR\"", u"LR\""}) {
    literals.push_back(Raw(open));
  }
  return literals;
}

// C#: C's literals and verbatim strings, plain and interpolated, in which a
// backslash is text and only "" escapes.
std::vector<CLiteralSyntax> CsLiterals() {
  std::vector<CLiteralSyntax> literals = CLiterals();
  for (const char16_t* open : {u"@\"", u"$@\"", u"@$\""}) literals.push_back(Doubled(open, u"\"\""));
  return literals;
}

// A literal that ends with its line at the latest.
CLiteralSyntax OneLine(CLiteralSyntax literal) {
  literal.m_multiLine = false;
  return literal;
}

// A literal that closes with `close` rather than its quote.
CLiteralSyntax ClosedBy(CLiteralSyntax literal, const char16_t* close) {
  literal.m_close = close;
  return literal;
}

// A plain literal: nothing inside it is an escape.
CLiteralSyntax Plain(const char16_t* open) { return {.m_open = open}; }

// Java: C-like strings and characters on one line, and text blocks.
std::vector<CLiteralSyntax> JavaLiterals() {
  return {ClosedBy(Escaped(u"\"\"\""), u"\"\"\""), OneLine(Escaped(u"\"")),
          OneLine(Escaped(u"'"))};
}

// Kotlin: Java's, with raw strings in place of text blocks.
std::vector<CLiteralSyntax> KotlinLiterals() {
  return {ClosedBy(Plain(u"\"\"\""), u"\"\"\""), OneLine(Escaped(u"\"")),
          OneLine(Escaped(u"'"))};
}

// JavaScript and TypeScript: strings on one line, and template literals
// over lines with ${...} holes of code.
std::vector<CLiteralSyntax> ScriptLiterals() {
  CLiteralSyntax temple = Escaped(u"`");
  temple.m_hole = u"${";
  return {OneLine(Escaped(u"\"")), OneLine(Escaped(u"'")), temple};
}

// CSS strings, on one line.
std::vector<CLiteralSyntax> CssLiterals() {
  return {OneLine(Escaped(u"\"")), OneLine(Escaped(u"'"))};
}

// Python: strings on one line, triple-quoted strings over lines; one that
// is the first thing on its line is a docstring and counts as comment.
std::vector<CLiteralSyntax> PythonLiterals() {
  std::vector<CLiteralSyntax> literals;
  for (const char16_t* triple : {u"\"\"\"", u"'''"}) {
    CLiteralSyntax doc = ClosedBy(Escaped(triple), triple);
    doc.m_docComment = true;
    literals.push_back(doc);
  }
  literals.push_back(OneLine(Escaped(u"\"")));
  literals.push_back(OneLine(Escaped(u"'")));
  return literals;
}

// Shell: "..." with escapes, '...' without, $'...' with; all over lines.
std::vector<CLiteralSyntax> ShellLiterals() {
  return {Escaped(u"\""), Plain(u"'"), Escaped(u"$'")};
}

// PowerShell: strings with a backquote escape and a doubled quote, and
// here-strings, whose end is a quote followed by "@".
std::vector<CLiteralSyntax> PowerShellLiterals() {
  CLiteralSyntax string{.m_open = u"\"", .m_escapeChar = u'`', .m_escapes = {u"\"\""}};
  return {string, Doubled(u"'", u"''"), ClosedBy(Plain(u"@\""), u"\"@"),
          ClosedBy(Plain(u"@'"), u"'@")};
}

}  // namespace

std::vector<CExtInfo> LanguageRows() {
  return {
      {.m_key = u"c", .m_name = u"C", .m_englishName = "C", .m_extensions = {u"c"},
       .m_lineComment = u"//", .m_blockBegin = u"/*", .m_blockEnd = u"*/",
       .m_literals = CLiterals()},
      {.m_key = u"cpp", .m_name = u"C++", .m_englishName = "C++", .m_extensions = {u"cpp"},
       .m_lineComment = u"//", .m_blockBegin = u"/*", .m_blockEnd = u"*/",
       .m_literals = CppLiterals()},
      {.m_key = u"h", .m_name = u"ヘッダー", .m_englishName = "header", .m_extensions = {u"h"},
       .m_lineComment = u"//", .m_blockBegin = u"/*", .m_blockEnd = u"*/",
       .m_literals = CppLiterals()},
      {.m_key = u"vb", .m_name = u"VB", .m_englishName = "VB", .m_extensions = {u"vb"},
       .m_lineComment = u"'", .m_literals = {Doubled(u"\"", u"\"\"")}},
      {.m_key = u"cs", .m_name = u"C#", .m_englishName = "C#", .m_extensions = {u"cs"},
       .m_lineComment = u"//", .m_blockBegin = u"/*", .m_blockEnd = u"*/",
       .m_literals = CsLiterals()},
      {.m_key = u"sql", .m_name = u"SQL", .m_englishName = "SQL", .m_extensions = {u"sql"},
       .m_lineComment = u"--", .m_blockBegin = u"/*", .m_blockEnd = u"*/",
       .m_literals = {Doubled(u"'", u"''")}},
      {.m_key = u"java", .m_name = u"Java", .m_englishName = "Java", .m_extensions = {u"java"},
       .m_tickedAtStart = false, .m_lineComment = u"//", .m_blockBegin = u"/*",
       .m_blockEnd = u"*/", .m_literals = JavaLiterals()},
      {.m_key = u"kotlin", .m_name = u"Kotlin", .m_englishName = "Kotlin",
       .m_extensions = {u"kt", u"kts"}, .m_tickedAtStart = false, .m_lineComment = u"//",
       .m_blockBegin = u"/*", .m_blockEnd = u"*/", .m_blockNests = true,
       .m_literals = KotlinLiterals()},
      {.m_key = u"js", .m_name = u"JavaScript", .m_englishName = "JavaScript",
       .m_extensions = {u"js", u"mjs", u"cjs", u"jsx"}, .m_tickedAtStart = false,
       .m_lineComment = u"//", .m_blockBegin = u"/*", .m_blockEnd = u"*/",
       .m_literals = ScriptLiterals()},
      {.m_key = u"ts", .m_name = u"TypeScript", .m_englishName = "TypeScript",
       .m_extensions = {u"ts", u"tsx", u"mts", u"cts"}, .m_tickedAtStart = false,
       .m_lineComment = u"//", .m_blockBegin = u"/*", .m_blockEnd = u"*/",
       .m_literals = ScriptLiterals()},
      {.m_key = u"jsp", .m_name = u"JSP", .m_englishName = "JSP",
       .m_extensions = {u"jsp", u"jspf"}, .m_tickedAtStart = false, .m_blockBegin = u"<%--",
       .m_blockEnd = u"--%>", .m_moreBlocks = {{.m_begin = u"<!--", .m_end = u"-->"}}},
      {.m_key = u"html", .m_name = u"HTML", .m_englishName = "HTML",
       .m_extensions = {u"html", u"htm", u"xhtml"}, .m_tickedAtStart = false,
       .m_blockBegin = u"<!--", .m_blockEnd = u"-->"},
      {.m_key = u"xml", .m_name = u"XML", .m_englishName = "XML",
       .m_extensions = {u"xml", u"xaml", u"xsd", u"xsl", u"xslt", u"wsdl"},
       .m_tickedAtStart = false, .m_blockBegin = u"<!--", .m_blockEnd = u"-->",
       .m_literals = {ClosedBy(Plain(u"<![CDATA["), u"]]>")}},
      {.m_key = u"css", .m_name = u"CSS", .m_englishName = "CSS", .m_extensions = {u"css"},
       .m_tickedAtStart = false, .m_blockBegin = u"/*", .m_blockEnd = u"*/",
       .m_literals = CssLiterals()},
      {.m_key = u"scss", .m_name = u"SCSS", .m_englishName = "SCSS", .m_extensions = {u"scss"},
       .m_tickedAtStart = false, .m_lineComment = u"//", .m_blockBegin = u"/*",
       .m_blockEnd = u"*/", .m_literals = CssLiterals()},
      {.m_key = u"python", .m_name = u"Python", .m_englishName = "Python",
       .m_extensions = {u"py", u"pyw"}, .m_tickedAtStart = false, .m_lineComment = u"#",
       .m_literals = PythonLiterals()},
      {.m_key = u"php", .m_name = u"PHP", .m_englishName = "PHP", .m_extensions = {u"php"},
       .m_tickedAtStart = false, .m_lineComment = u"//", .m_moreLineComments = {u"#"},
       .m_notLineComments = {u"#["}, .m_blockBegin = u"/*", .m_blockEnd = u"*/",
       .m_literals = {Escaped(u"\""), Escaped(u"'")}, .m_heredoc = Heredoc::Php},
      {.m_key = u"ruby", .m_name = u"Ruby", .m_englishName = "Ruby", .m_extensions = {u"rb"},
       .m_tickedAtStart = false, .m_lineComment = u"#",
       .m_moreBlocks = {{.m_begin = u"=begin", .m_end = u"=end", .m_atLineStart = true}},
       .m_literals = {Escaped(u"\""), Escaped(u"'")}, .m_heredoc = Heredoc::Ruby},
      {.m_key = u"go", .m_name = u"Go", .m_englishName = "Go", .m_extensions = {u"go"},
       .m_tickedAtStart = false, .m_lineComment = u"//", .m_blockBegin = u"/*",
       .m_blockEnd = u"*/",
       .m_literals = {OneLine(Escaped(u"\"")), OneLine(Escaped(u"'")), Plain(u"`")}},
      {.m_key = u"sh", .m_name = u"シェル", .m_englishName = "shell",
       .m_extensions = {u"sh", u"bash"}, .m_tickedAtStart = false, .m_lineComment = u"#",
       .m_lineCommentAfterBlank = true, .m_literals = ShellLiterals(),
       .m_heredoc = Heredoc::Shell},
      {.m_key = u"ps1", .m_name = u"PowerShell", .m_englishName = "PowerShell",
       .m_extensions = {u"ps1", u"psm1", u"psd1"}, .m_tickedAtStart = false,
       .m_lineComment = u"#", .m_blockBegin = u"<#", .m_blockEnd = u"#>",
       .m_literals = PowerShellLiterals()},
      {.m_key = u"cobol", .m_name = u"COBOL", .m_englishName = "COBOL",
       .m_extensions = {u"cbl", u"cob", u"cpy"}, .m_tickedAtStart = false,
       .m_lineComment = u"*>",
       .m_literals = {OneLine(Doubled(u"\"", u"\"\"")), OneLine(Doubled(u"'", u"''"))},
       .m_cobolForms = true},
  };
}
