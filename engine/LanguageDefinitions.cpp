/*
 * Reads the user's language definitions from a TOML file and hands them to the registry.
 * LoadLanguageDefinitions reads the file, ParseLanguageDefinitions parses it, and ReadDefinitions
 * turns each "language" table into a CExtInfo row through ReadLanguage, checking it on the way.
 * The first fault is thrown as a CFault and refuses the whole file, so a caller gets all of the
 * rows or none. UseLanguageDefinitions then passes the rows to SetUserLanguages, which works only
 * before the first registry lookup, and keeps the rest for LanguageDefinitionsInUse.
 */
#include "engine/LanguageDefinitions.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <toml++/toml.h>
#include <unordered_map>
#include <utility>

#include "engine/ItemFile.h"
#include "platform/FileDigest.h"

std::string CDefinitionError::Text() const {
  if (line == 0) return path + ": " + reason;
  return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason;
}

namespace {

// The registry numbers its entries in one byte, 0 being "no language".
constexpr size_t kMaxLanguages = 255;

// A fault found while checking: thrown to the top, where it becomes the
// CDefinitionError of the whole file.
struct CFault {
  // A copy of the position, not a pointer into the TOML tree: the tree is destroyed while the
  // exception travels to its handler.
  toml::source_position at;
  std::string reason;
};

[[noreturn]] void Fail(const toml::source_region& at, std::string reason) {
  throw CFault{at.begin, std::move(reason)};
}

std::u16string Display(std::string_view utf8) { return NativeToDisplay(utf8); }

// Refuses any member of `table` not named in `known`.
void OnlyKnownKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                   std::string_view what) {
  // Refusing unknown keys turns a misspelt optional key into an error instead of a setting
  // silently left at its default.
  for (const auto& [key, node] : table) {
    bool found = false;
    for (std::string_view name : known) found = found || key.str() == name;
    if (!found) Fail(key.source(), "unknown key '" + std::string(key.str()) + "' in " + std::string(what));
  }
}

// The string member `name` of `table`; `required` ones must be there, and
// none may be empty.
const toml::value<std::string>* String(const toml::table& table, std::string_view name, bool required) {
  // The node is returned rather than its text, so that a caller can still report source() when a
  // later check fails. It belongs to the parsed tree and must not outlive it. A missing key has no
  // position of its own, so the table's is reported.
  const toml::node* node = table.get(name);
  if (node == nullptr) {
    if (required) Fail(table.source(), "missing key '" + std::string(name) + "'");
    return nullptr;
  }
  const toml::value<std::string>* value = node->as_string();
  if (value == nullptr) Fail(node->source(), "'" + std::string(name) + "' must be a string");
  if (value->get().empty()) Fail(node->source(), "'" + std::string(name) + "' must not be empty");
  return value;
}

bool Flag(const toml::table& table, std::string_view name, bool otherwise) {
  const toml::node* node = table.get(name);
  // Only a missing key takes the default; a present value of another type, such as 1 or "true", is
  // refused.
  if (node == nullptr) return otherwise;
  const toml::value<bool>* value = node->as_boolean();
  if (value == nullptr) Fail(node->source(), "'" + std::string(name) + "' must be true or false");
  return value->get();
}

// The members of the array `name` (none when it is missing), each of the
// type `as` gives, or refused with `expected`.
template <typename T, typename As>
std::vector<const T*> ArrayOf(const toml::table& table, std::string_view name, As as, std::string_view expected) {
  // `as` returns null for an item of the wrong type, and one such item refuses the whole file. A
  // missing array and an empty one give the same empty result. The pointers lead into the parsed
  // tree.
  std::vector<const T*> items;
  const toml::node* node = table.get(name);
  if (node == nullptr) return items;
  const toml::array* array = node->as_array();
  if (array == nullptr) Fail(node->source(), "'" + std::string(name) + "' must be an array of " + std::string(expected));
  for (const toml::node& item : *array) {
    const T* typed = as(item);
    if (typed == nullptr) Fail(item.source(), "'" + std::string(name) + "' must be an array of " + std::string(expected));
    items.push_back(typed);
  }
  return items;
}

std::vector<const toml::value<std::string>*> Strings(const toml::table& table, std::string_view name) {
  auto items = ArrayOf<toml::value<std::string>>(
      table, name, [](const toml::node& n) { return n.as_string(); }, "strings");
  // ReadLanguage relies on this check: it takes an empty m_lineComment to mean that no marker has
  // been stored yet.
  for (const auto* item : items) {
    if (item->get().empty()) Fail(item->source(), "empty marker in '" + std::string(name) + "'");
  }
  return items;
}

std::vector<const toml::table*> Tables(const toml::table& table, std::string_view name) {
  return ArrayOf<toml::table>(table, name, [](const toml::node& n) { return n.as_table(); }, "tables");
}

bool IsKeyChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// Where each extension and file name is claimed, across the file.
struct CClaims {
  // -> the key claiming it, and where
  std::unordered_map<std::u16string, std::pair<std::u16string, const toml::source_region*>> extensions;
  // No position is kept here, because file names are compared only with each other. Extensions are
  // compared with the built-in rows later, when the place must still be known.
  std::unordered_map<std::u16string, std::u16string> fileNames;
};

// A comment marker that is also how a string opens cannot be told apart.
void NotAStringOpener(const toml::value<std::string>& marker, const CExtInfo& info) {
  // Needs the literals to be in `info` already. Only equal tokens clash; a marker that merely
  // begins like an opener passes.
  for (const CLiteralSyntax& literal : info.m_literals) {
    if (literal.m_open == Display(marker.get())) {
      Fail(marker.source(), "comment marker '" + marker.get() + "' is also a string opener");
    }
  }
}

CLiteralSyntax ReadString(const toml::table& table) {
  OnlyKnownKeys(table, {"open", "close", "escape", "doubled", "multiline", "raw"}, "a string");
  CLiteralSyntax literal;
  literal.m_open = Display(String(table, "open", true)->get());
  const auto* close = String(table, "close", false);
  const auto* escape = String(table, "escape", false);
  const bool doubled = Flag(table, "doubled", false);
  // Off unless asked for, unlike the member's own default of true.
  literal.m_multiLine = Flag(table, "multiline", false);
  literal.m_raw = Flag(table, "raw", false);
  // A raw literal is closed by its delimiter and quote, and nothing inside it is an escape, so
  // these keys would have no effect.
  if (literal.m_raw && (close != nullptr || escape != nullptr || doubled)) {
    Fail(table.source(), "a raw string takes no 'close', 'escape' or 'doubled'");
  }
  if (close != nullptr) literal.m_close = Display(close->get());
  if (escape != nullptr) {
    const std::u16string text = Display(escape->get());
    // The size is in UTF-16 units and m_escapeChar holds one unit, so a character above U+FFFF,
    // which takes two, is refused as well.
    if (text.size() != 1 || text[0] == u' ' || text[0] == u'\t') {
      Fail(escape->source(), "'escape' must be one character, not a blank");
    }
    literal.m_escapeChar = text[0];
  }
  if (doubled) {
    // The closing token written twice becomes an escape. With open @" and no close, the quote is "
    // and the escape is ""; with close ] it is ]]. Escapes are tried before the closing token, so
    // the pair does not end the literal. String() refuses an empty m_open, which keeps size() - 1
    // in range.
    const std::u16string quote = literal.m_close.empty() ? literal.m_open.substr(literal.m_open.size() - 1)
                                                         : literal.m_close;
    literal.m_escapes.push_back(quote + quote);
  }
  return literal;
}

CExtInfo ReadLanguage(const toml::table& table, CClaims& claims) {
  OnlyKnownKeys(table,
                {"key", "name", "extensions", "filenames", "ticked", "line_comments", "block_comments",
                 "strings"},
                "a language");
  CExtInfo info;
  const auto* key = String(table, "key", true);
  for (char c : key->get()) {
    if (!IsKeyChar(c)) Fail(key->source(), "'key' may hold only a-z, 0-9, '_' and '-'");
  }
  info.m_key = Display(key->get());
  info.m_name = Display(String(table, "name", true)->get());
  // The file has one name per language, so the help shows the same text as the dialog and the
  // reports.
  info.m_englishName = String(table, "name", true)->get();
  // A built-in language of the same key lends its tick (the rows are a copy
  // that ends with the loop: take the flag, not the row).
  for (const CExtInfo& row : LanguageRows()) {
    if (row.m_key == info.m_key) info.m_tickedAtStart = row.m_tickedAtStart;
  }
  // The file's own "ticked" comes first, then the flag of the built-in row with this key, then the
  // member's default of true.
  info.m_tickedAtStart = Flag(table, "ticked", info.m_tickedAtStart);

  for (const auto* ext : Strings(table, "extensions")) {
    std::u16string text = Display(ext->get());
    // One leading dot is allowed: ".H" becomes "h". "tar.gz" is refused below because GetFileExt
    // returns just "gz" for such a file, so it could not match; "." alone ends up empty and is
    // refused too.
    if (text[0] == u'.') text.erase(0, 1);
    for (char16_t& c : text) c = AsciiLower(c);
    if (text.empty() || text.find(u'.') != std::u16string::npos || text.find(u'/') != std::u16string::npos) {
      Fail(ext->source(), "extension '" + ext->get() + "' must be one word after the last dot");
    }
    // When the text is already claimed, emplace changes nothing and `at` is the earlier claim,
    // which the message names. Listing "C" and ".c" in one language fails as well, since both
    // become "c".
    const auto [at, added] = claims.extensions.emplace(text, std::make_pair(info.m_key, &ext->source()));
    if (!added) {
      Fail(ext->source(),
           "extension '" + DisplayToUtf8(text) + "' is claimed by '" + DisplayToUtf8(at->second.first) + "' too");
    }
    info.m_extensions.push_back(text);
  }
  for (const auto* name : Strings(table, "filenames")) {
    // Lookup compares the part of a path after its last "/", so a name holding one could not
    // match. Unlike extensions, names keep their letter case.
    if (name->get().find('/') != std::string::npos) Fail(name->source(), "a file name holds no '/'");
    const std::u16string text = Display(name->get());
    const auto [at, added] = claims.fileNames.emplace(text, info.m_key);
    if (!added) {
      Fail(name->source(), "file name '" + name->get() + "' is claimed by '" + DisplayToUtf8(at->second) + "' too");
    }
    info.m_fileNames.push_back(text);
  }
  // Files are matched to a language by name or extension, so without either nothing could select
  // this one.
  if (info.m_extensions.empty() && info.m_fileNames.empty()) {
    Fail(table.source(), "language '" + key->get() + "' has no extensions and no filenames");
  }

  // Strings first: the comment markers are checked against them.
  for (const toml::table* string : Tables(table, "strings")) info.AddLiteral(ReadString(*string));
  for (const auto* marker : Strings(table, "line_comments")) {
    NotAStringOpener(*marker, info);
    // The first marker goes into the single member and later ones into the list; the block
    // comments below are split the same way.
    if (info.m_lineComment.empty()) {
      info.m_lineComment = Display(marker->get());
    } else {
      info.m_moreLineComments.push_back(Display(marker->get()));
    }
  }
  for (const toml::table* block : Tables(table, "block_comments")) {
    OnlyKnownKeys(*block, {"begin", "end", "nested"}, "a block comment");
    const auto* begin = String(*block, "begin", true);
    const auto* end = String(*block, "end", true);
    NotAStringOpener(*begin, info);
    // The last false is m_atLineStart: the file has no key for it, so these tokens are not tied to
    // the start of a line.
    CBlockComment pair{Display(begin->get()), Display(end->get()), Flag(*block, "nested", false), false};
    if (info.m_blockBegin.empty()) {
      info.m_blockBegin = pair.m_begin;
      info.m_blockEnd = pair.m_end;
      info.m_blockNests = pair.m_nests;
    } else {
      info.m_moreBlocks.push_back(std::move(pair));
    }
  }
  return info;
}

void ReadDefinitions(const toml::table& root, CLanguageDefinitions& definitions) {
  OnlyKnownKeys(root, {"language"}, "the file");
  const std::vector<CExtInfo> builtIns = LanguageRows();
  CClaims claims;
  std::unordered_map<std::u16string, const toml::source_region*> keys;
  for (const toml::table* table : Tables(root, "language")) {
    // ReadLanguage records its claims before the key is checked for a repeat. A second definition
    // that also repeats an extension is therefore reported for the extension, not for the key.
    CExtInfo info = ReadLanguage(*table, claims);
    const toml::source_region& keyAt = table->get("key")->source();
    if (!keys.emplace(info.m_key, &keyAt).second) {
      Fail(keyAt, "language '" + DisplayToUtf8(info.m_key) + "' is defined twice");
    }
    for (const CExtInfo& row : builtIns) {
      // Besides recording the place for the caller, this list is what keeps replaced rows from
      // being counted twice in the limit below.
      if (row.m_key == info.m_key) definitions.replaced.push_back({info.m_key, keyAt.begin.line, keyAt.begin.column});
    }
    definitions.rows.push_back(std::move(info));
  }
  // A new language may not take an extension from a built-in one that
  // stays: the file must replace that language to take it.
  for (const CExtInfo& row : builtIns) {
    // A replaced row gives up its extensions, so they are free to claim. For a row that stays, the
    // registry's index would keep the earlier built-in entry, and the new language would silently
    // not get the extension.
    if (keys.count(row.m_key) != 0) continue;
    for (const std::u16string& ext : row.m_extensions) {
      const auto it = claims.extensions.find(ext);
      if (it == claims.extensions.end()) continue;
      Fail(*it->second.second, "extension '" + DisplayToUtf8(ext) + "' belongs to the built-in language '" +
                                   DisplayToUtf8(row.m_key) + "'; define key '" + DisplayToUtf8(row.m_key) +
                                   "' to replace it");
    }
  }
  // A replacing row is in both sizes, so it is taken off once: 40 built-in rows and 5 in the file,
  // 2 of them replacing, make 43. One more than 255 would wrap the one-byte id to 0, which means
  // no language.
  if (builtIns.size() + definitions.rows.size() - definitions.replaced.size() > kMaxLanguages) {
    Fail(root.source(), "more than " + std::to_string(kMaxLanguages) + " languages in all");
  }
}

}  // namespace

bool ParseLanguageDefinitions(const std::string& path, const std::string& text,
                              CLanguageDefinitions& definitions, CDefinitionError& error) {
  // Both results are reset first, so nothing from an earlier call shows through.
  definitions = {};
  definitions.path = path;
  error = {path, 0, 0, {}};
  try {
    // The tree lives only inside this block; what ReadDefinitions stores in `definitions` must be
    // copies, not pointers into it.
    const toml::table root = toml::parse(text, path);
    ReadDefinitions(root, definitions);
    return true;
  } catch (const toml::parse_error& e) {
    error.line = e.source().begin.line;
    error.column = e.source().begin.column;
    error.reason = std::string(e.description());
  } catch (const CFault& fault) {
    error.line = fault.at.line;
    error.column = fault.at.column;
    error.reason = fault.reason;
  }
  // A fault can come after some languages were already added, so the partial result is dropped,
  // its path included.
  definitions = {};
  return false;
}

bool LoadLanguageDefinitions(const std::string& path, CLanguageDefinitions& definitions,
                             CDefinitionError& error) {
  struct stat st {};
  // On Linux a folder can be opened for reading and fails only when read, so it is caught here. If
  // stat itself fails, the open below reports the error.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = {path, 0, 0, "is a folder, not a file"};
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // An empty file sets the fail state of `text`, not of `in`, so it passes the check below and
  // defines no languages.
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    error = {path, 0, 0, errno != 0 ? std::strerror(errno) : "cannot be read"};
    return false;
  }
  if (!ParseLanguageDefinitions(path, text.str(), definitions, error)) return false;
  uint64_t size = 0;
  Sha256OfFile(path, definitions.sha256, size);
  return true;
}

std::string UserLanguagesPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An unset, empty or relative value falls through to HOME: with HOME=/home/u the result is
  // /home/u/.config/velmora/languages.toml. The path is only put together, not checked for
  // existence; an empty result means there is no place to look.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/velmora/languages.toml";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return {};
  return std::string(home) + "/.config/velmora/languages.toml";
}

namespace {
// Null until UseLanguageDefinitions has succeeded once.
CLanguageDefinitions* g_inUse = nullptr;
}  // namespace

bool UseLanguageDefinitions(CLanguageDefinitions definitions) {
  // The rows are passed as a copy, and a refusal returns before anything in use is changed.
  if (!SetUserLanguages(definitions.rows)) return false;
  static CLanguageDefinitions inUse;
  // The object is static, so pointers handed out stay valid; a later successful call overwrites
  // the same object, and their holders then see the new content.
  inUse = std::move(definitions);
  inUse.rows.clear();  // the registry holds them now
  g_inUse = &inUse;
  return true;
}

const CLanguageDefinitions* LanguageDefinitionsInUse() { return g_inUse; }
