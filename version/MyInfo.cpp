/*
 * Turns a compiled-in version record into plain fields and answers string queries on it. The
 * CMyInfo constructor splits the two packed version words, builds a query prefix that picks one
 * string table, and passes one query per field through QueryVersionString. When the record doesn't
 * list exactly one translation, the language id in that prefix comes from the caller or else from
 * the locale environment. Strings are copied out, so the fields don't depend on the record
 * afterwards.
 */
#include "version/MyInfo.h"

#include <cstdio>
#include <cstdlib>

#include "VersionRecord.h"

CMyInfo* g_pMyInfo = nullptr;

const VersionRecord& ProgramVersionRecord() { return velmora_version::kProgramRecord; }

namespace {

// Keys compare in ASCII case only, whatever the C locale says.
constexpr char16_t AsciiLower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  // Equal lengths also keep b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::u16string Ascii(const char* s) {
  std::u16string out;
  // Going through unsigned char keeps bytes above 0x7F from being sign-extended to 0xFFxx.
  for (; *s != '\0'; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

}  // namespace

std::optional<std::u16string> QueryVersionString(const VersionRecord& record,
                                                 std::u16string_view query) {
  constexpr std::u16string_view kPrefix = u"\\StringFileInfo\\";
  if (query.size() < kPrefix.size() || !EqualsNoCase(query.substr(0, kPrefix.size()), kPrefix)) {
    return std::nullopt;
  }
  query.remove_prefix(kPrefix.size());
  const size_t slash = query.find(u'\\');
  if (slash == std::u16string_view::npos) return std::nullopt;
  const std::u16string_view tableKey = query.substr(0, slash);
  // Only the first backslash after the table key splits, so any later one stays part of the name.
  const std::u16string_view name = query.substr(slash + 1);
  for (const VersionStringTable& table : record.tables) {
    // A matching table without the name doesn't end the search; a later table with the same key
    // can still supply it.
    if (!EqualsNoCase(table.key, tableKey)) continue;
    for (const VersionString& s : table.strings) {
      if (EqualsNoCase(s.key, name)) return std::u16string(s.value);
    }
  }
  return std::nullopt;
}

uint16_t LangIdFromLocaleName(std::string_view name) {
  // Drops encoding and modifier: "ja_JP.UTF-8" becomes "ja_JP", which has no row of its own and so
  // matches "ja" in the second pass.
  name = name.substr(0, name.find_first_of(".@"));
  struct Row {
    std::string_view locale;
    uint16_t id;
  };
  // Language and region first, then the language alone with its main region.
  static constexpr Row kRows[] = {
      {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"zh_TW", 0x0404},
      {"zh_HK", 0x0C04}, {"pt_PT", 0x0816}, {"fr_CA", 0x0C0C}, {"de_AT", 0x0C07},
      {"de_CH", 0x0807}, {"ja", 0x0411},    {"en", 0x0409},    {"zh", 0x0804},
      {"ko", 0x0412},    {"de", 0x0407},    {"fr", 0x040C},    {"es", 0x0C0A},
      {"it", 0x0410},    {"pt", 0x0416},    {"ru", 0x0419},    {"nl", 0x0413},
  };
  for (const Row& row : kRows) {
    if (name == row.locale) return row.id;
  }
  const std::string_view language = name.substr(0, name.find('_'));
  for (const Row& row : kRows) {
    if (language == row.locale) return row.id;
  }
  return 0x0409;  // "C", "POSIX" and anything unknown read as US English
}

uint16_t GetUserDefaultLangID() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset. The first non-empty one decides, even if its locale is
    // unknown.
    if (value != nullptr && *value != '\0') return LangIdFromLocaleName(value);
  }
  return LangIdFromLocaleName("C");
}

CMyInfo::CMyInfo(const VersionRecord& record, std::optional<uint16_t> userLangId) {
  // For example, 0x00020005 gives major 2 and minor 5.
  m_major = record.fileVersionMS >> 16;
  m_minor = record.fileVersionMS & 0xFFFF;
  m_build = record.fileVersionLS >> 16;
  m_revision = record.fileVersionLS & 0xFFFF;

  char prefix[256];
  if (record.translations.size() == 1) {
    const VersionTranslation t = record.translations[0];
    // Language 0x0411 with code page 0x04B0 gives "041104B0".
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%02X%02X%02X%02X", t.language >> 8,
                  t.language & 0xFF, t.codePage >> 8, t.codePage & 0xFF);
  } else {
    // 04B0 is 1200 in hexadecimal.
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X04B0",
                  userLangId.value_or(GetUserDefaultLangID()));
  }
  const std::u16string base = Ascii(prefix) + u"\\";

  const std::pair<const char16_t*, std::u16string*> fields[] = {
      {u"ProductVersion", &m_productVersion}, {u"CompanyName", &m_companyName},
      {u"FileDescription", &m_fileDescription}, {u"InternalName", &m_internalName},
      {u"LegalCopyright", &m_legalNotice},      {u"OriginalFilename", &m_originalFilename},
      {u"ProductName", &m_productName},
  };
  for (const auto& [name, field] : fields) {
    // An absent value leaves its field empty.
    if (auto value = QueryVersionString(record, base + name)) *field = std::move(*value);
  }
}
