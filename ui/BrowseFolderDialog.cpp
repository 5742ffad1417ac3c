#include "ui/BrowseFolderDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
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

void CBrowseFolderDialog::Reset() {
  m_selectionFolderId = 0;
  m_initialPath.clear();
  m_chosenPath.clear();
  m_displayName.clear();
}

bool CBrowseFolderDialog::SetInitialPath(const QString& path) {
  if (path.size() > kMaxPath - 1) {
    m_initialPath.clear();
    return false;
  }
  m_initialPath = path;
  return true;
}

bool CBrowseFolderDialog::CsidlToPath(int id, QString& path) const {
  // The few shell folder ids that have a counterpart here.
  switch (id) {
    case 0x0000:  // the desktop, i.e. no restriction
      path.clear();
      return true;
    case 0x0005:  // the user's documents
      path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      return true;
    case 0x0010:  // the desktop folder
      path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
      return true;
    case 0x0028:  // the user's profile
      path = QDir::homePath();
      return true;
    default:
      return false;
  }
}

int CBrowseFolderDialog::OnInitialized(QFileDialog&) { return 1; }

void CBrowseFolderDialog::OnSelChanged(QFileDialog&, const QString&) {}

int CBrowseFolderDialog::Browse() {
  QString root;
  QString selection;
  if (!CsidlToPath(m_rootFolderId, root) || !CsidlToPath(m_selectionFolderId, selection)) {
    return -1;
  }
  QWidget* owner = m_owner != nullptr ? m_owner : QApplication::activeWindow();

  // The typed folder wins over the selection folder id, as the initial selection.
  const QString start = !m_initialPath.isEmpty() ? m_initialPath : selection;
  g_lastInitialPath = start;
  g_lastTitle = m_title;
  if (!g_scripted.empty()) {
    const Scripted next = g_scripted.front();
    g_scripted.pop_front();
    if (next.result == 1) m_chosenPath = next.path;
    return next.result;
  }
  if (CMessageBox::ScriptedOnly()) return 2;  // a test that expected no browser

  QFileDialog dialog(owner, m_title);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (!start.isEmpty() && QFileInfo(start).isDir()) {
    dialog.setDirectory(start);
  } else if (!root.isEmpty()) {
    dialog.setDirectory(root);
  }
  QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                   [this, &dialog](const QString& path) { OnSelChanged(dialog, path); });
  OnInitialized(dialog);
  if (dialog.exec() != QDialog::Accepted) return 2;
  const QStringList chosen = dialog.selectedFiles();
  if (!chosen.isEmpty()) {
    // Only "/" keeps its trailing separator, as a drive root does elsewhere.
    m_chosenPath = QDir::cleanPath(chosen.constFirst());
    m_displayName = QFileInfo(m_chosenPath).fileName();
  }
  return 1;
}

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
