/*
 * Turns a request into a source along one of two paths: an empty revision means the files on disk,
 * any other a tree in git. Either path returns the source, or null with a dialog message that
 * names the path or the revision. Probing comes before git is asked, so a missing folder is
 * reported as missing.
 */
#include "job/SourceRequest.h"

#include <cerrno>

#include "engine/ItemFile.h"
#include "platform/ArchiveSource.h"
#include "platform/FolderSource.h"
#include "platform/GitSource.h"
#include "search/FolderSearch.h"

namespace {

std::u16string RevisionFailureText(CGitSource::Failure failure, const CSourceRequest& request) {
  const std::u16string path = NativeToDisplay(request.m_path);
  const std::u16string revision = NativeToDisplay(request.m_revision);
  switch (failure) {
    case CGitSource::Failure::NoRepository:
      return u"Git リポジトリの中にないフォルダーです: " + path;
    case CGitSource::Failure::OutsideWorkTree:
      return u"Git リポジトリの作業ツリーの外にあるフォルダーです: " + path;
    case CGitSource::Failure::UnknownRevision:
      return u"リビジョンがありません: " + revision;
    case CGitSource::Failure::NotACommit:
      return u"コミットを指していないリビジョンです: " + revision;
    case CGitSource::Failure::UnreadableTree:
      return u"リビジョンのファイル一覧を読み込めません: " + revision;
    case CGitSource::Failure::NoSuchFolder:
      return u"リビジョン " + revision + u" にはこのフォルダーがありません: " + path;
    // These leave the switch for the general text below, so the message is never empty.
    case CGitSource::Failure::Folder:
    case CGitSource::Failure::None:
      break;
  }
  return u"フォルダーを開けません: " + path;
}

}  // namespace

std::u16string SourceErrorText(const std::string& path, int error) {
  return FolderErrorText(error) + u": " + NativeToDisplay(path);
}

std::unique_ptr<ISource> MakeRequestedSource(const CSourceRequest& request, bool probe,
                                             CSourceFailure& failure) {
  if (request.m_revision.empty()) {
    std::unique_ptr<ISource> source = MakeSource(request.m_path);
    // With `probe`, an empty path counts as ENOENT without being probed; without it, error stays 0
    // and the source is returned untested.
    const int error = probe ? (request.m_path.empty() ? ENOENT : source->Probe()) : 0;
    if (error == 0) return source;
    failure.m_message = SourceErrorText(request.m_path, error);
    // The path keeps its native bytes; only the error text is converted to UTF-8.
    failure.m_reason = request.m_path + ": " + DisplayToUtf8(FolderErrorText(error));
    return nullptr;
  }
  // A folder that is missing, or a file, is named as such, not as a folder
  // in no repository. One that cannot be listed is no matter: the tree comes
  // from the repository.
  if (probe) {
    // Any other error, such as EACCES, falls through to CGitSource::Open.
    const int error = request.m_path.empty() ? ENOENT : CFolderSource(request.m_path).Probe();
    if (error == ENOENT || error == ENOTDIR) {
      failure.m_message = SourceErrorText(request.m_path, error);
      failure.m_reason = request.m_path + ": " + DisplayToUtf8(FolderErrorText(error));
      return nullptr;
    }
  }
  CGitSource::Failure kind = CGitSource::Failure::None;
  std::unique_ptr<ISource> source =
      CGitSource::Open(request.m_revision, request.m_path, failure.m_reason, &kind);
  // `kind` matters only when Open returned null; it selects the dialog's text, while Open was
  // given m_reason directly.
  if (source == nullptr) failure.m_message = RevisionFailureText(kind, request);
  return source;
}
