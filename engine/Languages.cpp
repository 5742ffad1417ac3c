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
  };
}
