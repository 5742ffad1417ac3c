// The folder browser behind the main dialog's "..." button: a directory-only
// QFileDialog with a title and the typed folder preselected.
//
// Browse returns 1 when a folder was chosen, 2 when the user cancelled and
// -1 when the root or selection folder id names no folder (the dialog is then
// not shown). Only folders can be chosen, unless m_archives is set: the
// browser then lists archive files too (or any file, by its second filter,
// since an archive is known by its contents), opens a folder on a double
// click, chooses a file with its accept button and a folder with the added
// button "フォルダーを選択" (the folder selected in the list, else the
// folder shown).
#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

class CBrowseFolderDialog {
 public:
  // The folder id that names no folder: no root (the whole file system), no
  // selection. The only id this class knows; derived classes may add more.
  static constexpr int kNoFolder = 0;
  // The longest typed folder that is preselected, kept as it always was;
  // longer text is dropped, not cut, since a cut path names another folder.
  static constexpr int kMaxInitialPath = 259;

  CBrowseFolderDialog(QWidget* owner, const QString& title);
  virtual ~CBrowseFolderDialog() = default;

  // Clears the selection folder id and both paths; the root id stays.
  virtual void Reset();
  virtual int Browse();
  // Turns a folder id into its path; kNoFolder is none (an empty path).
  // False for an id that names no folder.
  virtual bool FolderIdToPath(int id, QString& path) const;

  // Notifications for derived classes; here they do nothing.
  virtual int OnInitialized(QFileDialog& dialog);
  virtual void OnSelChanged(QFileDialog& dialog, const QString& path);

  // The folder to preselect. A path longer than kMaxInitialPath is not
  // taken: nothing is preselected then. False in that case.
  bool SetInitialPath(const QString& path);
  QString InitialPath() const { return m_initialPath; }
  // The folder chosen by the last Browse that returned 1.
  QString ChosenPath() const { return m_chosenPath; }

  // Seam for tests: the next Browse that gets as far as showing the dialog
  // returns `result` with `path` as the chosen folder, without showing it;
  // the folder it would have preselected and its title are remembered.
  static void SetNextResult(int result, const QString& path = {});
  static void ResetSeam();
  static QString LastShownInitialPath();
  static QString LastShownTitle();

  // The filters of the browser that offers archives: archive files by their
  // usual names, then every file.
  static QStringList ArchiveNameFilters();
  // The caption of the button that chooses a folder in that browser.
  static QString ChooseFolderCaption();

  int m_rootFolderId = kNoFolder;
  bool m_archives = false;
  int m_selectionFolderId = kNoFolder;
  QString m_title;
  QWidget* m_owner = nullptr;

 private:
  QString m_initialPath;
  QString m_chosenPath;
};
