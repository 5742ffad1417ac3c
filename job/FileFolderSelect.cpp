#include "job/FileFolderSelect.h"

#include <memory>
#include <utility>
#include <vector>

#include "job/JobMessages.h"
#include "job/JobTexts.h"

struct CFileFolderSelect::SearchParam : ISearchHost {
  SearchParam(const CMessagePoster& n, IPrompt& p, CItemFileList& f, const ISource& s,
              CFileFolderSelect& o, CSearchErrors* e, CFoundFeed* fd, CLanguageSelection l,
              std::shared_ptr<const CExcludePatterns> x)
      : notify(n), prompt(p), foundFiles(f), source(s), owner(o), errors(e), feed(fd),
        languages(std::move(l)), patterns(std::move(x)) {}

  Signal Poll() override {
    switch (owner.PollEvents()) {
      case CWorkerBase::Signal::Stop: return Signal::Stop;
      case CWorkerBase::Signal::Quit: return Signal::Quit;
      case CWorkerBase::Signal::None: break;
    }
    return Signal::None;
  }
  bool AskSubfolders() override {
    return prompt.AskYesNo(IPrompt::Question::Subfolders, std::u16string(JobTexts::kAskSubfolders),
                           std::u16string(JobTexts::kCaption), IPrompt::Icon::Question);
  }
  void FolderDone() override {
    Publish();
    notify.Post(WM_FILESEARCH_FOLDER);
  }
  // Hands the records found since the last time to the feed.
  void Publish() {
    if (feed == nullptr) return;
    std::vector<CItemFile*> fresh;
    fresh.reserve(foundFiles.size() - published);
    for (; published < foundFiles.size(); ++published) fresh.push_back(foundFiles[published].get());
    feed->Add(fresh.data(), fresh.size());
  }

  CMessagePoster notify;
  IPrompt& prompt;
  CItemFileList& foundFiles;
  const ISource& source;
  CFileFolderSelect& owner;
  CSearchErrors* errors;
  CFoundFeed* feed;
  const CLanguageSelection languages;  // a copy: the owner may set the next job's meanwhile
  const std::shared_ptr<const CExcludePatterns> patterns;
  size_t published = 0;
};

bool CFileFolderSelect::Start(const ISource& source, const CMessagePoster& notify,
                              IPrompt& prompt, CItemFileList& foundFiles, CSearchErrors* errors,
                              CFoundFeed* feed) {
  auto* param = new SearchParam(notify, prompt, foundFiles, source, *this, errors, feed, m_languages, m_patterns);
  if (errors != nullptr) *errors = CSearchErrors{};
  BeginThread([param] { SearchThreadProc(param); });
  return true;
}

void CFileFolderSelect::SetLanguages(CLanguageSelection languages) {
  m_languages = std::move(languages);
}

void CFileFolderSelect::SetExcludePatterns(CExcludePatterns patterns) {
  m_patterns = patterns.Empty() ? nullptr : std::make_shared<const CExcludePatterns>(std::move(patterns));
}

void CFileFolderSelect::SearchThreadProc(SearchParam* p) {
  std::unique_ptr<SearchParam> param(p);  // deleted on every way out
  CSearchErrors discarded;
  CSearchErrors& errors = param->errors != nullptr ? *param->errors : discarded;
  const ISearchHost::Signal end =
      CFolderSearch::Search(param->source, *param, param->foundFiles, errors, param->languages,
                            param->patterns.get());
  param->Publish();
  // The feed is closed on every way out, after the end message (counting
  // posts nothing before it is closed, so its messages come after the end)
  // and before the search says it has ended (the next job resets the feed).
  if (end != ISearchHost::Signal::Quit) param->notify.Post(WM_FILESEARCH_END);
  if (param->feed != nullptr) param->feed->Close();
  // A stopped search still ends with its message (the owner drops it).
  // A stopped or quit search is waited for by its owner; a finished one says so.
  if (end == ISearchHost::Signal::None) param->owner.EndNormally();
}
