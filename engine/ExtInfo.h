// The language registry: every language Velmora counts, as data. Each entry
// (CExtInfo) holds the language's key, the name shown for it, the file
// extensions that select it, whether it is ticked when a program starts, and
// the comment and literal syntax that the line classifier reads. The entries
// themselves are listed in engine/Languages.cpp, and nowhere else: the
// dialog's check boxes, velmora-cli's --lang keys and --help, the fuzz target
// and the tests are all drawn from them.
//
// The registry never changes once built. Which languages a job counts is a
// value of its own (CLanguageSelection), handed to the search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

// A language as a record stores it, in one byte: None (0) for a file of no
// language, else the registry entry's index plus one.
enum class LanguageId : uint8_t { None };

// One language of the registry. Comment tokens are matched without regard to
// ASCII letter case; literal opening tokens exactly. A plain value: the
// registry holds its entries by value, and a test may make one of its own.
class CExtInfo {
 public:
  // Adds a kind of literal. The list stays ordered by opening token, longest
  // first (equal lengths in the order added), so that R" and @" are tried
  // before ".
  void AddLiteral(CLiteralSyntax literal);

  std::u16string m_key;       // what --lang takes, lower case: "cpp"
  std::u16string m_name;      // shown in the dialog and the reports: "C++"
  std::string m_englishName;  // in velmora-cli's --help: "C++", "header"
  CStrArray m_extensions;     // lower case, without the dot: "cpp"
  bool m_tickedAtStart = true;
  std::u16string m_lineComment;
  std::u16string m_blockBegin;  // empty: no block comments
  std::u16string m_blockEnd;
  std::vector<CLiteralSyntax> m_literals;  // longest opening token first
  LanguageId m_id = LanguageId::None;      // set by the registry
};

// The registry's entries, in the order every list shows them (the dialog's
// boxes, --lang, --help). Built on first use, from the rows of Languages.cpp.
const std::vector<CExtInfo>& Languages();

// The entry for a record's language; null for None or an id the registry
// does not have.
const CExtInfo* LanguageInfo(LanguageId id);

// The name shown for a language ("C", "C++", "ヘッダー"...; empty for None).
std::u16string_view LanguageName(LanguageId id);

// Returns the entry whose key equals `key` exactly, or null.
const CExtInfo* FindLanguage(std::u16string_view key);

// Returns the text after the last "." anywhere in the path, ASCII lower-cased,
// or the empty text when the path holds no ".".
std::u16string GetFileExt(std::u16string_view path);

// Returns the entry that extension `ext` (lower case, without its dot)
// selects, exactly, or null.
const CExtInfo* LookupExtInfo(const std::u16string& ext);

// ASCII-only case folding: engine code must not depend on the C locale.
constexpr char16_t AsciiLower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// The registry's rows as written in Languages.cpp, before the registry sorts
// their literals and numbers them.
std::vector<CExtInfo> LanguageRows();
