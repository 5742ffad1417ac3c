// The built-in language table: which extension selects which language, the
// name shown for it, whether the user has ticked it, and the comment and
// literal syntax that the line classifier reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An ordered list of strings with value semantics.
class CStrArray : public std::vector<std::u16string> {
 public:
  using std::vector<std::u16string>::vector;
  virtual ~CStrArray() = default;
};

// One kind of literal of a language.
//
// It opens where m_open stands in code, matched exactly (letter case
// included); the last character of m_open is the literal's quote. A token that
// starts with an identifier character opens nothing where it continues an
// identifier: after FOO, R"x" is the identifier FOOR and an ordinary string.
//
// Inside an ordinary literal, m_escapeChar takes the character after it along
// (a backslash as the line's last character leaves the literal open), then the
// sequences of m_escapes are tried in order (matched without regard to ASCII
// case), and a lone quote closes it. A raw literal has m_open followed by a
// delimiter of up to kMaxDelimiter characters (none of them a space, tab,
// parenthesis or backslash) and "("; nothing inside it is an escape, and only
// ")", the delimiter and the quote close it. Every literal may span lines.
class CLiteralSyntax {
 public:
  static constexpr size_t kMaxDelimiter = 16;

  std::u16string m_open;
  char16_t m_escapeChar = 0;  // 0: none
  CStrArray m_escapes;
  bool m_raw = false;
};

// The six languages, as a record stores its language in one byte.
enum class LanguageId : uint8_t { None, C, Cpp, Header, VB, CSharp, SQL };

// The name shown for a language ("C", "C++", "ヘッダー", "VB", "C#", "SQL"; empty for None).
std::u16string_view LanguageName(LanguageId id);

// One language. Comment tokens are matched without regard to ASCII letter
// case; literal opening tokens exactly.
class CExtInfo {
 public:
  explicit CExtInfo(LanguageId id);
  virtual ~CExtInfo() = default;

  // Adds a kind of literal. The list stays ordered by opening token, longest
  // first (equal lengths in the order added), so that R" and @" are tried
  // before ".
  void AddLiteral(CLiteralSyntax literal);

  int32_t m_selected = 1;
  const LanguageId m_id;
  const std::u16string m_name;
  std::u16string m_lineComment;
  std::u16string m_blockBegin;
  std::u16string m_blockEnd;
  std::vector<CLiteralSyntax> m_literals;  // longest opening token first
};

// Index of the table by lower-case extension without its dot. Does not own
// the entries: BuildLanguageTable creates them, FreeLanguageTable deletes them.
extern std::unordered_map<std::u16string, CExtInfo*> g_extInfoMap;

// Builds the six rows (c, cpp, h, vb, cs, sql), all selected.
void BuildLanguageTable();
// Deletes every entry and empties the map.
void FreeLanguageTable();

// The language table for as long as it lives: built when it is made, freed
// when it goes.
class CLanguageTableScope {
 public:
  CLanguageTableScope();
  ~CLanguageTableScope();
  CLanguageTableScope(const CLanguageTableScope&) = delete;
  CLanguageTableScope& operator=(const CLanguageTableScope&) = delete;
};

// Returns the text after the last "." anywhere in the path, ASCII lower-cased,
// or the empty text when the path holds no ".".
std::u16string GetFileExt(std::u16string_view path);

// Returns the entry whose key equals `key` exactly, or null.
CExtInfo* LookupExtInfo(const std::u16string& key);

// ASCII-only case folding: engine code must not depend on the C locale.
constexpr char16_t AsciiLower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}
