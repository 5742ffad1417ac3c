// The built-in language table: which extension selects which language, the
// name shown for it, whether the user has ticked it, and the comment and
// literal syntax that the line classifier reads.
#pragma once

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

// One language. Tokens are matched without regard to ASCII letter case.
class CExtInfo {
 public:
  explicit CExtInfo(std::u16string name);
  virtual ~CExtInfo() = default;

  // Appends an escape sequence to the list of the literal opened by `quote`,
  // creating the entry when it is absent. Lists keep their insertion order.
  void AddLiteralEscape(char16_t quote, std::u16string sequence);

  int32_t m_selected = 1;
  const std::u16string m_name;
  std::u16string m_lineComment;
  std::u16string m_blockBegin;
  std::u16string m_blockEnd;
  std::unordered_map<char16_t, CStrArray> m_literalEscapes;
};

// Index of the table by lower-case extension without its dot. Does not own
// the entries: BuildLanguageTable creates them, FreeLanguageTable deletes them.
extern std::unordered_map<std::u16string, CExtInfo*> g_extInfoMap;

// Builds the six rows (c, cpp, h, vb, cs, sql), all selected.
void BuildLanguageTable();
// Deletes every entry; the keys stay in the map but point at nothing usable.
void FreeLanguageTable();

// Returns the text after the last "." anywhere in the path, ASCII lower-cased,
// or the empty text when the path holds no ".".
std::u16string GetFileExt(std::u16string_view path);

// Returns the entry whose key equals `key` exactly, or null.
CExtInfo* LookupExtInfo(const std::u16string& key);

// ASCII-only case folding: engine code must not depend on the C locale.
constexpr char16_t AsciiLower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}
