#include "search/FolderSearch.h"

#include <cerrno>
#include <utility>

#include "engine/ExtInfo.h"
#include "engine/LanguageSelection.h"
#include "platform/ArchiveSource.h"
#include "platform/FolderSource.h"

namespace {

// Appends a record for `entry` when its extension belongs to a selected language.
void TakeFile(CItemFileList& found, CSourceEntry& entry, const CLanguageSelection& languages) {
  // Only an ASCII extension is in the registry, so the native bytes serve.
  const std::string& path = entry.m_id;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return;
  std::u16string ext;
  for (size_t i = dot + 1; i < path.size(); ++i) {
    ext.push_back(AsciiLower(static_cast<unsigned char>(path[i])));
  }
  const CExtInfo* info = LookupExtInfo(ext);
  if (info != nullptr && languages.Contains(*info)) {
    found.push_back(std::make_unique<CItemFile>(std::move(entry.m_id)));
  }
}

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
                                          const CLanguageSelection& languages) {
  return source.List(
      host, [&found, &languages](CSourceEntry& entry) { TakeFile(found, entry, languages); }, errors);
}

ISearchHost::Signal CFolderSearch::Search(const std::string& folder, ISearchHost& host,
                                          CItemFileList& found, CSearchErrors& errors,
                                          const CLanguageSelection& languages) {
  return Search(CFolderSource(folder), host, found, errors, languages);
}
