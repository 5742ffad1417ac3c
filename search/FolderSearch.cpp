#include "search/FolderSearch.h"

#include <cerrno>
#include <utility>

#include "engine/ExtInfo.h"
#include "platform/FolderSource.h"

namespace {

// Appends a record for `entry` when its extension belongs to a ticked language.
void TakeFile(CItemFileList& found, CSourceEntry& entry) {
  // The extension is ASCII in every table row, so the native bytes serve.
  const std::string& path = entry.m_id;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return;
  std::u16string ext;
  for (size_t i = dot + 1; i < path.size(); ++i) {
    ext.push_back(AsciiLower(static_cast<unsigned char>(path[i])));
  }
  const CExtInfo* info = LookupExtInfo(ext);
  if (info != nullptr && info->m_selected != 0) {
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
    default: return ErrnoText(error);
  }
}

ISearchHost::Signal CFolderSearch::Search(const ISource& source, ISearchHost& host,
                                          CItemFileList& found, CSearchErrors& errors) {
  return source.List(host, [&found](CSourceEntry& entry) { TakeFile(found, entry); }, errors);
}

ISearchHost::Signal CFolderSearch::Search(const std::string& folder, ISearchHost& host,
                                          CItemFileList& found, CSearchErrors& errors) {
  return Search(CFolderSource(folder), host, found, errors);
}
