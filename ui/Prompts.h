// The message boxes and the save dialog that the dialogs and the workers'
// prompts show, on the user-interface thread only.
//
// Both have a seam for tests: answers queued with SetNextAnswer/SetNextPath
// are used in turn, without showing anything, and every prompt is logged,
// so that Qt Test can run whole jobs without a user.
#pragma once

#include <QMessageBox>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class CMessageBox {
 public:
  using Answer = std::function<QMessageBox::StandardButton()>;
  struct Shown {
    QMessageBox::Icon icon;
    QString text;
    QString caption;
    QWidget* owner;
  };

  // Shows a modal message box owned by `owner` and returns the button chosen;
  // `defaultButton`, when given, is the one Enter presses.
  static QMessageBox::StandardButton Show(QWidget* owner, QMessageBox::Icon icon,
                                          const QString& text, const QString& caption,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

  // Seam: the next box shown is answered with `answer` (or by calling it).
  static void SetNextAnswer(QMessageBox::StandardButton answer);
  static void SetNextAnswer(Answer answer);
  // Forgets queued answers and the log.
  static void Reset();
  static const std::vector<Shown>& Log();
  // Seam: with `on`, a box without a queued answer is logged and answered
  // with NoButton instead of being shown, so that a test that did not expect
  // it fails instead of waiting for a user. Also covers the save dialog.
  static void SetScriptedOnly(bool on);
  static bool ScriptedOnly();
  static size_t PendingAnswers();
};

class CSaveFileDialog {
 public:
  // A modal save dialog owned by `owner`, opening in InitialFolder(), or
  // in the folder of `suggested` (a whole path) with its name filled in.
  // `filter` is "name|pattern|…||"; `defaultExt` is appended to a name typed
  // without an extension; choosing an existing file asks before replacing
  // it. Nothing when cancelled.
  static std::optional<QString> Ask(QWidget* owner, const QString& filter,
                                    const QString& defaultExt, const QString& suggested = {});
  // The `suggested` path of the last dialog (tests).
  static QString LastSuggestion();

  // The user's documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else
  // ~/Documents), or the home folder when that folder does not exist; never
  // the working directory, and nothing remembered from an earlier dialog.
  static QString InitialFolder();

  // Turns "Excel(*.xlsx)|*.xlsx||" into Qt's name filters ("Excel (*.xlsx)").
  static QStringList NameFilters(const QString& filter);

  // Seam: the next dialog returns `path` (nothing: cancelled) without showing.
  static void SetNextPath(std::optional<QString> path);
  static void Reset();
  // The filters of the dialogs shown so far.
  static const std::vector<QString>& Log();
};
