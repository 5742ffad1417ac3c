// What each kind of source tells of itself (Source.h's CSourceIdentity).
#include <filesystem>
#include <system_error>

#include "platform/ArchiveSource.h"
#include "platform/FileDigest.h"
#include "platform/FolderSource.h"
#include "platform/GitSource.h"

namespace {

// `path` made full against the current folder, "." and ".." parts taken out
// and without a trailing "/" (the root stays "/"); as it is when the current
// folder cannot be found.
std::string FullPath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return path;
  std::string text = full.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

CSourceIdentity ISource::Identity() const {
  CSourceIdentity identity;
  identity.path = FullPath(Root());
  return identity;
}

CSourceIdentity CFolderSource::Identity() const { return ISource::Identity(); }

CSourceIdentity CArchiveSource::Identity() const {
  std::call_once(m_identityOnce, [this] {
    m_identity.kind = CSourceIdentity::Kind::Archive;
    m_identity.path = FullPath(m_path);
    uint64_t size = 0;
    m_identity.error = Sha256OfFile(m_path, m_identity.sha256, size, &m_identityStop);
    m_identity.size = m_identity.error == 0 ? static_cast<int64_t>(size) : -1;
  });
  return m_identity;
}

CSourceIdentity CGitSource::Identity() const {
  CSourceIdentity identity;
  identity.kind = CSourceIdentity::Kind::Revision;
  identity.path = FullPath(m_folder);
  identity.repository = FullPath(m_top);
  identity.revision = m_revision;
  identity.commit = m_commitId;
  return identity;
}
