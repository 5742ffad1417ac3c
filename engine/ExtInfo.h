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
// case), then m_hole, and then the closing token closes it: m_close, or when
// that is empty the quote alone. A raw literal has m_open followed by a
// delimiter of up to kMaxDelimiter characters (none of them a space, tab,
// parenthesis or backslash) and "("; nothing inside it is an escape, and only
// ")", the delimiter and the quote close it.
//
// A literal with m_multiLine false ends with its line, unless the escape
// character is the line's last character. A hole (m_hole, "${" in a template
// literal) leaves the literal for code up to the "}" that matches it, and the
// literal goes on after that "}". A literal with m_docComment whose opening
// token is the first thing on its line counts as comment, not code, up to its
// end (a Python docstring).
class CLiteralSyntax {
 public:
  static constexpr size_t kMaxDelimiter = 16;

  std::u16string m_open;
  std::u16string m_close;     // empty: the quote
  char16_t m_escapeChar = 0;  // 0: none
  CStrArray m_escapes;
  bool m_raw = false;
  bool m_multiLine = true;
  std::u16string m_hole;  // empty: none
  bool m_docComment = false;
};

// A pair of block comment tokens. Where it nests, each begin token inside the
// comment needs an end token of its own. Where it is at line start, each token
// counts only as the first thing on its line (after blanks), and the line
// that holds the end token is comment up to its end.
class CBlockComment {
 public:
  std::u16string m_begin;
  std::u16string m_end;
  bool m_nests = false;
  bool m_atLineStart = false;
};

// Here-documents: a line whose code holds the opening token and a word ends
// with its line, and the lines after it are text (code) up to a line whose
// text, blanks left out at its start, begins with that word.
//   Shell   "<<" or "<<-", blanks, the word bare or in ' or " quotes
//   Ruby    "<<", "<<-" or "<<~", the word bare (starting with a capital
//           letter or "_" after a bare "<<") or in ' or " quotes
//   Php     "<<<", blanks, the word bare or in ' or " quotes
enum class Heredoc : uint8_t { None, Shell, Ruby, Php };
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
  CStrArray m_fileNames;      // whole file names, matched exactly: "Makefile"
  bool m_tickedAtStart = true;
  std::u16string m_lineComment;  // empty: none
  CStrArray m_moreLineComments;  // further line comment tokens
  // Text that starts with a line comment token and is code (PHP's "#[").
  CStrArray m_notLineComments;
  // A line comment token counts only at the line's start or after a blank
  // or one of ; & | ( ) (a shell's "#": $# and a#b are words).
  bool m_lineCommentAfterBlank = false;
  std::u16string m_blockBegin;  // empty: no block comments
  std::u16string m_blockEnd;
  bool m_blockNests = false;
  std::vector<CBlockComment> m_moreBlocks;  // further block comment pairs
  std::vector<CLiteralSyntax> m_literals;   // longest opening token first
  Heredoc m_heredoc = Heredoc::None;
  // COBOL's source forms: fixed form (columns 1-6 and 73 on are not looked
  // at, column 7 is the indicator: "*" or "/" make a comment line) until a
  // ">>SOURCE" or "$SET" directive names FREE (then free form: the whole
  // line is looked at) or FIXED again. See FixedColumns in LineTally.h.
  bool m_cobolForms = false;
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

// Returns the entry that the whole file name `name` (no folder) selects,
// exactly, or null. A file's name is looked at before its extension.
const CExtInfo* LookupFileName(std::u16string_view name);
// Whether any entry is selected by whole file names (none of the built-in
// ones is), so that a search need not decode names for nothing.
bool RegistryHasFileNames();

// The registry's rows as written in Languages.cpp, before the registry sorts
// their literals and numbers them.
std::vector<CExtInfo> LanguageRows();

// Languages of the user's own: a row whose key is a built-in one's takes
// that row's place, the others follow the built-in rows in their order.
// Only before the registry is built: returns false, and changes nothing,
// once anything has asked for it.
bool SetUserLanguages(std::vector<CExtInfo> rows);
