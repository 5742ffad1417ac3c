/*
 * Merges the built-in language rows with the user's rows, numbers them and answers lookups by id,
 * key, extension or whole file name. The lookups go through Registry(), whose static object is
 * built by the first call and stays constant afterwards, so the pointers and views they return
 * stay valid while the program runs. SetUserLanguages therefore has to come before any of them: it
 * leaves rows in UserRows(), which the registry's constructor takes through AllRows().
 */
#include "engine/ExtInfo.h"

#include <atomic>
#include <unordered_map>
#include <utility>

void CExtInfo::AddLiteral(CLiteralSyntax literal) {
  // Passing over equal lengths too (>= rather than >) is what keeps tokens of one length in the
  // order they were added.
  auto at = m_literals.begin();
  while (at != m_literals.end() && at->m_open.size() >= literal.m_open.size()) ++at;
  m_literals.insert(at, std::move(literal));
}

namespace {

// The user's rows, waiting for the registry; and whether it is built.
std::vector<CExtInfo>& UserRows() {
  static std::vector<CExtInfo> rows;
  return rows;
}
std::atomic<bool> g_registryBuilt{false};

// The built-in rows with the user's in place or after them.
std::vector<CExtInfo> AllRows() {
  std::vector<CExtInfo> rows = LanguageRows();
  for (CExtInfo& user : UserRows()) {
    bool replaced = false;
    for (CExtInfo& row : rows) {
      // A replaced row keeps its position, and so its id. The whole row is exchanged: an extension
      // that the user's row does not list again is gone.
      if (row.m_key == user.m_key) {
        row = std::move(user);
        replaced = true;
        break;
      }
    }
    if (!replaced) rows.push_back(std::move(user));
  }
  UserRows().clear();
  return rows;
}

// The registry: the entries, numbered, and an index by extension.
struct CRegistry {
  CRegistry() {
    // Set before the rows are taken, so that SetUserLanguages refuses from here on.
    g_registryBuilt = true;
    for (CExtInfo& row : AllRows()) {
      CExtInfo& info = m_entries.emplace_back(std::move(row));
      // The size after appending is the index plus one: the first entry gets 1, and 0 stays free
      // for None.
      info.m_id = static_cast<LanguageId>(m_entries.size());
      // Sorts the literals longest first, as the classifier tries them.
      std::vector<CLiteralSyntax> literals;
      literals.swap(info.m_literals);
      for (CLiteralSyntax& literal : literals) info.AddLiteral(std::move(literal));
    }
    // Indexed once every entry is in place, so that no address moves after.
    for (size_t i = 0; i < m_entries.size(); ++i) {
      // emplace keeps what is already there, so the earlier entry wins where two claim the same
      // text.
      m_byKey.emplace(m_entries[i].m_key, i);
      for (const std::u16string& ext : m_entries[i].m_extensions) m_byExt.emplace(ext, i);
      for (const std::u16string& name : m_entries[i].m_fileNames) m_byFileName.emplace(name, i);
    }
  }

  std::vector<CExtInfo> m_entries;
  std::unordered_map<std::u16string, size_t> m_byKey;
  std::unordered_map<std::u16string, size_t> m_byExt;
  std::unordered_map<std::u16string, size_t> m_byFileName;
};

const CRegistry& Registry() {
  static const CRegistry registry;
  return registry;
}

}  // namespace

const std::vector<CExtInfo>& Languages() { return Registry().m_entries; }

const CExtInfo* LanguageInfo(LanguageId id) {
  const auto index = static_cast<size_t>(id);
  const std::vector<CExtInfo>& entries = Languages();
  // Id 3 is entries[2]; 0 and ids past the end give null.
  return index == 0 || index > entries.size() ? nullptr : &entries[index - 1];
}

std::u16string_view LanguageName(LanguageId id) {
  const CExtInfo* info = LanguageInfo(id);
  return info == nullptr ? std::u16string_view() : std::u16string_view(info->m_name);
}

const CExtInfo* FindLanguage(std::u16string_view key) {
  const CRegistry& registry = Registry();
  const auto it = registry.m_byKey.find(std::u16string(key));
  return it == registry.m_byKey.end() ? nullptr : &registry.m_entries[it->second];
}

std::u16string GetFileExt(std::u16string_view path) {
  // "a.tar.GZ" gives "gz"; "src.d/Makefile" gives "d/makefile", since folders are not cut off.
  const size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  std::u16string ext(path.substr(dot + 1));
  for (char16_t& c : ext) c = AsciiLower(c);
  return ext;
}

const CExtInfo* LookupExtInfo(const std::u16string& ext) {
  const CRegistry& registry = Registry();
  const auto it = registry.m_byExt.find(ext);
  return it == registry.m_byExt.end() ? nullptr : &registry.m_entries[it->second];
}

const CExtInfo* LookupFileName(std::u16string_view name) {
  const CRegistry& registry = Registry();
  if (registry.m_byFileName.empty()) return nullptr;
  const auto it = registry.m_byFileName.find(std::u16string(name));
  return it == registry.m_byFileName.end() ? nullptr : &registry.m_entries[it->second];
}

// Asking this builds the registry as well, which ends the time for SetUserLanguages.
bool RegistryHasFileNames() { return !Registry().m_byFileName.empty(); }

bool SetUserLanguages(std::vector<CExtInfo> rows) {
  if (g_registryBuilt) return false;
  UserRows() = std::move(rows);
  return true;
}
