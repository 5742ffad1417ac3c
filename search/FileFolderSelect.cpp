/*
 * Searches a folder on a worker thread and collects the files whose extension belongs to a ticked
 * language. Start hands a SearchParam to the thread, where SearchThreadProc works through the
 * chosen folder and WalkFolder recurses through those below it. Both read a folder with
 * ListFolder, poll for stop and quit before an entry and pass files to TakeFile. Records go into
 * foundFiles, progress messages out through notify.
 */
#include "search/FileFolderSelect.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "engine/ExtInfo.h"

namespace {

unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// When one name is the start of the other, the shorter comes first. "Makefile" and "makefile" tie
// until the byte comparison, where "M" (0x4D) sorts before "m" (0x6D).
bool NameLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // ties broken by bytes, so the order never depends on the listing's
}

// Appends a record for `path` when its extension belongs to a ticked language.
void TakeFile(SearchParam& param, std::string path) {
  // The extension is ASCII in every table row, so the native bytes serve.
  const size_t dot = path.rfind('.');
  std::u16string ext;
  if (dot != std::string::npos) {
    for (size_t i = dot + 1; i < path.size(); ++i) {
      ext.push_back(AsciiLower(static_cast<unsigned char>(path[i])));
    }
  }
  const CExtInfo* info = dot == std::string::npos ? nullptr : LookupExtInfo(ext);
  if (info != nullptr && info->m_selected != 0) {
    param.foundFiles->push_back(std::make_unique<CItemFile>(std::move(path)));
  }
}

}  // namespace

bool CFileFolderSelect::ListFolder(const std::string& dir, std::vector<Entry>& entries) {
  entries.clear();
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  const int dfd = dirfd(d);
  // A listing that fails part-way is taken as ended there.
  while (const dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    bool isFolder = e->d_type == DT_DIR;
    // Some file systems do not fill in d_type, so the entry is looked up then. A symbolic link is
    // not followed in either case and so is not a folder, which keeps the walk from going round in
    // circles.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      isFolder = fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    // The name is copied, as the next readdir may overwrite it.
    entries.push_back({name, isFolder});
  }
  closedir(d);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
  return true;
}

bool CFileFolderSelect::Start(const std::string& folder, const CMessagePoster& notify,
                              IPrompt& prompt, CItemFileList& foundFiles) {
  std::string root = folder;
  if (root.empty() || root.back() != '/') root += '/';
  // The thread takes ownership of param. The prompt, the list and this object are held by plain
  // pointers and must outlive the search.
  auto* param = new SearchParam{notify, &prompt, &foundFiles, {std::move(root)}, this};
  BeginThread([param] { SearchThreadProc(param); });
  return true;
}

void CFileFolderSelect::SearchThreadProc(SearchParam* p) {
  std::unique_ptr<SearchParam> param(p);  // deleted on every way out
  CFileFolderSelect& owner = *param->owner;
  param->notify.Post(WM_FILESEARCH_START);
  param->notify.Post(WM_FILESEARCH_FOLDER);
  // Declared outside the loops so that one answer holds for the rest of the search.
  enum { NotAsked = -1, No = 0, Yes = 1 } subfolders = NotAsked;

  std::vector<Entry> entries;
  for (const std::string& folder : param->folders) {
    switch (owner.PollEvents()) {
      // A stop is reported with WM_FILESEARCH_END; a quit ends the thread without a further
      // message.
      case Signal::Stop: param->notify.Post(WM_FILESEARCH_END); return;
      case Signal::Quit: return;
      case Signal::None: break;
    }
    if (!ListFolder(folder, entries)) continue;
    for (const Entry& entry : entries) {
      switch (owner.PollEvents()) {
        case Signal::Stop: param->notify.Post(WM_FILESEARCH_END); return;
        case Signal::Quit: return;
        case Signal::None: break;
      }
      if (entry.isFolder) {
        if (subfolders == NotAsked) {
          subfolders = param->prompt->AskYesNo(u"サブフォルダーも対象にしますか？", u"Velmora",
                                               IPrompt::Icon::Question)
                           ? Yes
                           : No;
        }
        if (subfolders == No) continue;
        const int result = WalkFolder(*param, folder + entry.name + "/");
        if (result == 1) {
          param->notify.Post(WM_FILESEARCH_END);
          return;
        }
        if (result == 2) return;
      } else {
        TakeFile(*param, folder + entry.name);
      }
    }
    param->notify.Post(WM_FILESEARCH_FOLDER);
  }
  owner.EndNormally();
  param->notify.Post(WM_FILESEARCH_END);
}

int CFileFolderSelect::WalkFolder(SearchParam& param, const std::string& dir) {
  // The listing is local because the recursive call fills its own while this one is still being
  // read.
  std::vector<Entry> entries;
  if (!ListFolder(dir, entries)) return 0;
  for (const Entry& entry : entries) {
    switch (param.owner->PollEvents()) {
      case Signal::Stop: return 1;
      case Signal::Quit: return 2;
      case Signal::None: break;
    }
    if (entry.isFolder) {
      const int result = WalkFolder(param, dir + entry.name + "/");
      // A stop or quit passes up through the levels unchanged, and SearchThreadProc decides
      // whether to post the end message.
      if (result != 0) return result;
    } else {
      TakeFile(param, dir + entry.name);
    }
  }
  // Posted after the subfolders are done, so a folder's message follows those of the folders below
  // it.
  param.notify.Post(WM_FILESEARCH_FOLDER);
  return 0;
}
