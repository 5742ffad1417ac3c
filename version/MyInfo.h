// The program's version information: read once at start-up from the version
// record compiled into the program, and reached through g_pMyInfo. Plain C++
// without a toolkit, so that the About box and velmora-cli's --version show
// the same record.
//
// The record has the layout of a Windows version resource: a fixed part with
// the file version, a list of translations (language id, code page) and one
// string table per translation, keyed by the language and code page as eight
// hexadecimal digits ("041104b0"). Values are looked up with the same query
// strings ("\StringFileInfo\041104B0\ProductVersion") and the same rule for
// choosing the table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct VersionString {
  std::u16string_view key;
  std::u16string_view value;
};

struct VersionStringTable {
  std::u16string_view key;  // language id and code page, eight hex digits
  std::span<const VersionString> strings;
};

struct VersionTranslation {
  uint16_t language;
  uint16_t codePage;
};

struct VersionRecord {
  uint32_t fileVersionMS = 0;  // major << 16 | minor
  uint32_t fileVersionLS = 0;  // build << 16 | revision
  std::span<const VersionTranslation> translations;
  std::span<const VersionStringTable> tables;
};

// The record built into this program.
const VersionRecord& ProgramVersionRecord();

// Answers a query on `record` as the platform's version query does: only
// "\StringFileInfo\<table>\<name>" is a string query; table keys and names
// compare without regard to ASCII case. Nothing when the value is absent.
std::optional<std::u16string> QueryVersionString(const VersionRecord& record,
                                                 std::u16string_view query);

// The user's default language id, taken from the locale environment
// (LC_ALL, then LC_MESSAGES, then LANG).
uint16_t GetUserDefaultLangID();
// Maps a locale name ("ja_JP.UTF-8", "en_US") to a Windows language id:
// ja → 0x0411, en_US → 0x0409. Unknown names, "C" and "POSIX" give 0x0409.
uint16_t LangIdFromLocaleName(std::string_view name);

class CMyInfo {
 public:
  // Reads `record` at once. The string table is the one translation's when
  // the record lists exactly one, else the user's language with code page
  // 1200 (`userLangId`, by default GetUserDefaultLangID()).
  explicit CMyInfo(const VersionRecord& record = ProgramVersionRecord(),
                   std::optional<uint16_t> userLangId = std::nullopt);
  virtual ~CMyInfo() = default;

  std::u16string GetProductVersion() const { return m_productVersion; }
  std::u16string GetLegalNotice() const { return m_legalNotice; }

  uint32_t m_major = 0;
  uint32_t m_minor = 0;
  uint32_t m_build = 0;
  uint32_t m_revision = 0;
  std::u16string m_productVersion;
  std::u16string m_companyName;
  std::u16string m_fileDescription;
  std::u16string m_internalName;
  std::u16string m_legalNotice;
  std::u16string m_originalFilename;
  std::u16string m_productName;
};

// The one CMyInfo of the process; null until start-up creates it.
extern CMyInfo* g_pMyInfo;
