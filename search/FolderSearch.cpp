#include "search/FolderSearch.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "engine/ExtInfo.h"
#include "engine/ItemFile.h"
#include "engine/LanguageSelection.h"
#include "platform/ArchiveSource.h"
#include "platform/FolderSource.h"

namespace {

// Whether the extension of `entry` belongs to a selected language.
bool IsTarget(const CSourceEntry& entry, const CLanguageSelection& languages) {
  // Only an ASCII extension is in the registry, so the native bytes serve.
  const std::string& path = entry.m_id;
  if (RegistryHasFileNames()) {
    const size_t slash = path.rfind('/');
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (const CExtInfo* info = LookupFileName(NativeToDisplay(name))) return languages.Contains(*info);
  }
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::u16string ext;
  for (size_t i = dot + 1; i < path.size(); ++i) {
    ext.push_back(AsciiLower(static_cast<unsigned char>(path[i])));
  }
  const CExtInfo* info = LookupExtInfo(ext);
  return info != nullptr && languages.Contains(*info);
}

// The walk of a search with exclusion patterns: folders are asked about
// before they are entered, files as they come. A source that lists from an
// index never asks about its folders, so a file's folders are asked about
// too, once per folder, the first time a file of it comes.
class CExcludingSearch : public ISearchHost {
 public:
  CExcludingSearch(ISearchHost& host, CItemFileList& found, CSearchErrors& errors,
                   const CLanguageSelection& languages, const CExcludePatterns& patterns)
      : m_host(host), m_found(found), m_errors(errors), m_languages(languages), m_patterns(patterns) {}

  Signal Poll() override { return m_host.Poll(); }
  bool AskSubfolders() override { return m_host.AskSubfolders(); }
  void FolderDone() override { m_host.FolderDone(); }
  bool EnterFolder(std::string_view folder, size_t rootLength) override {
    if (const std::string* pattern = m_patterns.Excluding(folder.substr(rootLength), true)) {
      Exclude(folder, *pattern, true);
      return false;
    }
    return m_host.EnterFolder(folder, rootLength);
  }

  void Take(CSourceEntry& entry) {
    const std::string_view id = entry.m_id;
    const std::string_view path = id.substr(std::min(entry.m_rootLength, id.size()));
    const size_t slash = path.rfind('/');
    if (slash != std::string_view::npos && FolderExcluded(id.substr(0, entry.m_rootLength + slash), entry.m_rootLength)) {
      return;
    }
    if (!IsTarget(entry, m_languages)) return;
    if (const std::string* pattern = m_patterns.Excluding(path, false)) {
      Exclude(id, *pattern, false);
      return;
    }
    m_found.push_back(std::make_unique<CItemFile>(std::move(entry.m_id)));
  }

 private:
  // Whether the folder `folder` (an id) or one above it below the root is
  // left out; lists the highest such folder once.
  bool FolderExcluded(std::string_view folder, size_t rootLength) {
    if (folder == m_lastFolder) return m_lastExcluded;
    m_lastFolder.assign(folder);
    m_lastExcluded = false;
    // The walk is depth first: the folder listed last covers all that follow below it.
    if (!m_excludedFolder.empty() && folder.substr(0, m_excludedFolder.size()) == m_excludedFolder &&
        (folder.size() == m_excludedFolder.size() || folder[m_excludedFolder.size()] == '/')) {
      m_lastExcluded = true;
      return true;
    }
    for (size_t end = rootLength; end <= folder.size(); ++end) {
      if (end < folder.size() && folder[end] != '/') continue;
      if (end == rootLength) continue;  // the root itself is never left out
      const std::string_view above = folder.substr(0, end);
      if (const std::string* pattern = m_patterns.Excluding(above.substr(rootLength), true)) {
        Exclude(above, *pattern, true);
        m_lastExcluded = true;
        return true;
      }
    }
    return false;
  }
  void Exclude(std::string_view id, const std::string& pattern, bool folder) {
    if (folder) m_excludedFolder.assign(id);
    m_errors.m_excluded.push_back({std::string(id), pattern, folder, false, m_found.size()});
  }

  ISearchHost& m_host;
  CItemFileList& m_found;
  CSearchErrors& m_errors;
  const CLanguageSelection& m_languages;
  const CExcludePatterns& m_patterns;
  std::string m_lastFolder{"\n"};  // no folder's id
  bool m_lastExcluded = false;
  std::string m_excludedFolder;  // the folder listed last
};

}  // namespace

std::u16string FolderErrorText(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return u"アクセス権がありません";
    case ENOENT: return u"フォルダーがありません";
    case ENOTDIR: return u"フォルダーではありません";
    case kNotArchiveError: return u"フォルダーでも読めるアーカイブでもありません";
    case kDamagedArchiveError: return u"アーカイブが壊れています (ここまでの項目のみ)";
    case kOverlappingArchiveError: return u"項目のデータが重なり合うアーカイブです (読みません)";
    default: return ErrnoText(error);
  }
}

ISearchHost::Signal CFolderSearch::Search(const ISource& source, ISearchHost& host,
                                          CItemFileList& found, CSearchErrors& errors,
                                          const CLanguageSelection& languages,
                                          const CExcludePatterns* patterns) {
  if (patterns != nullptr && !patterns->Empty()) {
    CExcludingSearch search(host, found, errors, languages, *patterns);
    return source.List(search, [&search](CSourceEntry& entry) { search.Take(entry); }, errors);
  }
  return source.List(
      host,
      [&found, &languages](CSourceEntry& entry) {
        if (IsTarget(entry, languages)) found.push_back(std::make_unique<CItemFile>(std::move(entry.m_id)));
      },
      errors);
}

ISearchHost::Signal CFolderSearch::Search(const std::string& folder, ISearchHost& host,
                                          CItemFileList& found, CSearchErrors& errors,
                                          const CLanguageSelection& languages) {
  return Search(CFolderSource(folder), host, found, errors, languages);
}
