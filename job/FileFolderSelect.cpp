#include "job/FileFolderSelect.h"

#include <memory>

#include "job/JobMessages.h"
#include "job/JobTexts.h"

struct CFileFolderSelect::SearchParam : ISearchHost {
  SearchParam(const CMessagePoster& n, IPrompt& p, CItemFileList& f, std::string d,
              CFileFolderSelect& o, CSearchErrors* e)
      : notify(n), prompt(p), foundFiles(f), folder(std::move(d)), owner(o), errors(e) {}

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
  void FolderDone() override { notify.Post(WM_FILESEARCH_FOLDER); }

  CMessagePoster notify;
  IPrompt& prompt;
  CItemFileList& foundFiles;
  std::string folder;
  CFileFolderSelect& owner;
  CSearchErrors* errors;
};

bool CFileFolderSelect::Start(const std::string& folder, const CMessagePoster& notify,
                              IPrompt& prompt, CItemFileList& foundFiles, CSearchErrors* errors) {
  auto* param = new SearchParam(notify, prompt, foundFiles, folder, *this, errors);
  if (errors != nullptr) *errors = CSearchErrors{};
  BeginThread([param] { SearchThreadProc(param); });
  return true;
}

void CFileFolderSelect::SearchThreadProc(SearchParam* p) {
  std::unique_ptr<SearchParam> param(p);  // deleted on every way out
  CSearchErrors discarded;
  CSearchErrors& errors = param->errors != nullptr ? *param->errors : discarded;
  param->notify.Post(WM_FILESEARCH_START);
  param->notify.Post(WM_FILESEARCH_FOLDER);
  switch (CFolderSearch::Search(param->folder, *param, param->foundFiles, errors)) {
    case ISearchHost::Signal::Stop:
      // A stopped search still ends with its message: what it found is counted.
      param->notify.Post(WM_FILESEARCH_END);
      return;
    case ISearchHost::Signal::Quit: return;
    case ISearchHost::Signal::None: break;
  }
  param->owner.EndNormally();
  param->notify.Post(WM_FILESEARCH_END);
}
