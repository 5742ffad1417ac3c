// The folder browser behind the main dialog's "..." button: a directory-only
// QFileDialog with a title and the typed folder preselected.
//
// Browse returns 1 when a folder was chosen, 2 when the user cancelled and
// -1 when the root or selection folder id names no folder this system has
// (the dialog is then not shown). Only folders can be chosen.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QFileDialog;
class QWidget;

class CBrowseFolderDialog {
 public:
  static constexpr int kMaxPath = 260;  // path buffers hold 259 characters and a terminator

  CBrowseFolderDialog(QWidget* owner, const QString& title);
  virtual ~CBrowseFolderDialog() = default;

  // Clears the selection folder id and the three paths; the root id stays.
  virtual void Reset();
  virtual int Browse();
  // Turns a folder id into its path; id 0 is none (an empty path). False
  // for an id that names no folder here.
  virtual bool CsidlToPath(int id, QString& path) const;

  // Notifications for derived classes; here they do nothing.
  virtual int OnInitialized(QFileDialog& dialog);
  virtual void OnSelChanged(QFileDialog& dialog, const QString& path);

  // The folder to preselect. A path longer than the buffer's 259 characters
  // is not taken: nothing is preselected then. False in that case.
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

  int m_rootFolderId = 0;       // 0: the whole file system
  int m_selectionFolderId = 0;  // 0: none
  uint32_t m_flags = 0x41;      // file-system folders only, the resizable dialog
  QString m_title;
  QWidget* m_owner = nullptr;

 private:
  QString m_initialPath;
  QString m_chosenPath;
  QString m_displayName;
};
