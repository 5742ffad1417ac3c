/*
 * Lets the user pick a folder or, in archive mode, an archive file, and keeps the resulting path
 * for the caller. Browse first resolves both folder ids, then records the start path and title,
 * then takes a queued scripted answer if there is one, and only after that builds a QFileDialog.
 * The queue and the two records are globals shared by all instances, so an answer queued for one
 * dialog goes to whichever browses next.
 */
#include "ui/BrowseFolderDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QFileInfo>
#include <deque>

#include "ui/Prompts.h"

namespace {

struct Scripted {
  int result;
  QString path;
};
std::deque<Scripted> g_scripted;
QString g_lastInitialPath;
QString g_lastTitle;

}  // namespace

CBrowseFolderDialog::CBrowseFolderDialog(QWidget* owner, const QString& title) : m_owner(owner) {
  if (!title.isEmpty()) m_title = title;
}

// The title, the owner and m_archives survive as well.
void CBrowseFolderDialog::Reset() {
  m_selectionFolderId = kNoFolder;
  m_initialPath.clear();
  m_chosenPath.clear();
}

bool CBrowseFolderDialog::SetInitialPath(const QString& path) {
  // 259 characters are accepted; 260 are refused, and a path set earlier is dropped too.
  if (path.size() > kMaxInitialPath) {
    m_initialPath.clear();
    return false;
  }
  m_initialPath = path;
  return true;
}

bool CBrowseFolderDialog::FolderIdToPath(int id, QString& path) const {
  if (id != kNoFolder) return false;
  path.clear();
  return true;
}

int CBrowseFolderDialog::OnInitialized(QFileDialog&) { return 1; }

void CBrowseFolderDialog::OnSelChanged(QFileDialog&, const QString&) {}

int CBrowseFolderDialog::Browse() {
  QString root;
  QString selection;
  if (!FolderIdToPath(m_rootFolderId, root) || !FolderIdToPath(m_selectionFolderId, selection)) {
    return -1;
  }
  QWidget* owner = m_owner != nullptr ? m_owner : QApplication::activeWindow();

  // The typed folder wins over the selection folder id, as the initial selection.
  const QString start = !m_initialPath.isEmpty() ? m_initialPath : selection;
  // Recorded before the scripted exit, so a scripted call leaves them readable too; a return of -1
  // leaves the previous values.
  g_lastInitialPath = start;
  g_lastTitle = m_title;
  if (!g_scripted.empty()) {
    const Scripted next = g_scripted.front();
    g_scripted.pop_front();
    // The scripted path is stored as given, without cleanPath; any other result leaves the earlier
    // choice in place.
    if (next.result == 1) m_chosenPath = next.path;
    return next.result;
  }
  if (CMessageBox::ScriptedOnly()) return 2;  // a test that expected no browser

  QFileDialog dialog(owner, m_title);
  QString chosenFolder;  // set by "フォルダーを選択"
  if (m_archives) {
    // Qt's own dialog, which takes a further button; a typed archive's
    // folder opens with the archive selected.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(ArchiveNameFilters());
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
      QPushButton* choose = buttons->addButton(ChooseFolderCaption(), QDialogButtonBox::ActionRole);
      choose->setObjectName(QStringLiteral("chooseFolderButton"));
      QObject::connect(choose, &QPushButton::clicked, &dialog, [&dialog, &chosenFolder] {
        const QStringList selected = dialog.selectedFiles();
        // One selected folder wins; otherwise the folder on display is taken. With /src shown and
        // /src/a.zip selected, the result is /src.
        const bool folderSelected = selected.size() == 1 && QFileInfo(selected.constFirst()).isDir();
        chosenFolder = folderSelected ? selected.constFirst() : dialog.directory().absolutePath();
        // Ends the dialog directly, because accept() in ExistingFile mode would enter a selected
        // folder instead of closing.
        static_cast<QDialog&>(dialog).done(QDialog::Accepted);  // public in the base
      });
    }
  } else {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
  }
  // A start path that no longer exists matches neither of the first two branches and falls back to
  // the root, if there is one.
  const QFileInfo typed(start);
  if (!start.isEmpty() && typed.isDir()) {
    dialog.setDirectory(start);
  } else if (m_archives && !start.isEmpty() && typed.isFile()) {
    dialog.setDirectory(typed.absolutePath());
    dialog.selectFile(typed.fileName());
  } else if (!root.isEmpty()) {
    dialog.setDirectory(root);
  }
  QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                   [this, &dialog](const QString& path) { OnSelChanged(dialog, path); });
  OnInitialized(dialog);
  if (dialog.exec() != QDialog::Accepted) return 2;
  // The button's folder takes precedence, since selectedFiles() may still name a highlighted file.
  const QStringList chosen =
      chosenFolder.isEmpty() ? dialog.selectedFiles() : QStringList{chosenFolder};
  if (!chosen.isEmpty()) {
    // Only "/" keeps its trailing separator.
    m_chosenPath = QDir::cleanPath(chosen.constFirst());
  }
  return 1;
}

QStringList CBrowseFolderDialog::ArchiveNameFilters() {
  return {QStringLiteral("アーカイブ (*.zip *.7z *.tar *.tgz *.gz *.tbz2 *.bz2 *.txz *.xz *.tzst "
                         "*.zst *.jar *.war *.lzh *.lha *.rar *.cab *.iso *.cpio)"),
          QStringLiteral("すべてのファイル (*)")};
}

QString CBrowseFolderDialog::ChooseFolderCaption() { return QStringLiteral("フォルダーを選択"); }

void CBrowseFolderDialog::SetNextResult(int result, const QString& path) {
  g_scripted.push_back({result, path});
}

void CBrowseFolderDialog::ResetSeam() {
  g_scripted.clear();
  g_lastInitialPath.clear();
  g_lastTitle.clear();
}

QString CBrowseFolderDialog::LastShownInitialPath() { return g_lastInitialPath; }
QString CBrowseFolderDialog::LastShownTitle() { return g_lastTitle; }
