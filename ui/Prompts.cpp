/*
 * Asks the user through modal Qt dialogs, or takes the reply from a queue filled beforehand. Show
 * and Ask follow the same path: log the request, use up the oldest queued reply if there is one,
 * give up at once in scripted-only mode, and open a real dialog only after that. The state is
 * shared by all callers and outlives each call, so leftover replies reach the next prompt unless
 * Reset drops them.
 */
#include "ui/Prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Touched on the user-interface thread only, like the prompts themselves.
std::deque<CMessageBox::Answer> g_answers;
std::vector<CMessageBox::Shown> g_boxLog;
// A scripted save answer; kept as a plain pair, which GCC's
// maybe-uninitialized analysis handles better than std::optional<QString>.
struct SaveAnswer {
  bool chosen;
  QString path;
};
std::deque<SaveAnswer> g_savePaths;
std::vector<QString> g_saveLog;
// Serves both classes, and neither Reset turns it off.
bool g_scriptedOnly = false;
QString g_lastSuggestion;

}  // namespace

QMessageBox::StandardButton CMessageBox::Show(QWidget* owner, QMessageBox::Icon icon,
                                              const QString& text, const QString& caption,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
  // Logged before the answer is fetched, so an answer that is called finds its own box as the last
  // entry of Log().
  g_boxLog.push_back({icon, text, caption, owner});
  if (!g_answers.empty()) {
    Answer answer = std::move(g_answers.front());
    // Taken off the queue before it is called, so an answer that shows another box uses up the
    // next entry, not itself again.
    g_answers.pop_front();
    return answer();
  }
  if (g_scriptedOnly) return QMessageBox::NoButton;
  QMessageBox box(icon, caption, text, buttons, owner);
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void CMessageBox::SetNextAnswer(QMessageBox::StandardButton answer) {
  g_answers.push_back([answer] { return answer; });
}

void CMessageBox::SetNextAnswer(Answer answer) { g_answers.push_back(std::move(answer)); }

void CMessageBox::Reset() {
  g_answers.clear();
  g_boxLog.clear();
}

const std::vector<CMessageBox::Shown>& CMessageBox::Log() { return g_boxLog; }

void CMessageBox::SetScriptedOnly(bool on) { g_scriptedOnly = on; }

bool CMessageBox::ScriptedOnly() { return g_scriptedOnly; }

size_t CMessageBox::PendingAnswers() { return g_answers.size(); }

QStringList CSaveFileDialog::NameFilters(const QString& filter) {
  QStringList filters;
  const QStringList parts = filter.split(u'|');
  // Takes name and patterns in pairs: "Excel(*.xlsx)|*.xlsx||" splits into four parts, the last
  // two empty, so the second round meets an empty name and stops.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& name = parts[i];
    if (name.isEmpty()) break;  // the "||" that ends the list
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    // Qt reads the patterns from the last parentheses of the name; add them
    // unless the name already ends with exactly these.
    if (name.endsWith(u'(' + patterns + u')')) {
      filters << name;
    } else {
      // "Text|*.txt;*.csv" arrives here with its patterns spaced and becomes "Text (*.txt *.csv)".
      filters << name + QStringLiteral(" (") + patterns + u')';
    }
  }
  return filters;
}

std::optional<QString> CSaveFileDialog::Ask(QWidget* owner, const QString& filter,
                                            const QString& defaultExt, const QString& suggested) {
  g_saveLog.push_back(filter);
  g_lastSuggestion = suggested;
  if (!g_savePaths.empty()) {
    const SaveAnswer answer = g_savePaths.front();
    g_savePaths.pop_front();
    if (!answer.chosen) return std::nullopt;
    return answer.path;
  }
  if (CMessageBox::ScriptedOnly()) return std::nullopt;
  QFileDialog dialog(owner);
  dialog.setDirectory(suggested.isEmpty() ? InitialFolder() : QFileInfo(suggested).absolutePath());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(NameFilters(filter));
  dialog.setDefaultSuffix(defaultExt);  // appended to a name without an extension
  if (!suggested.isEmpty()) dialog.selectFile(QFileInfo(suggested).fileName());
  // Replacing an existing file is confirmed: QFileDialog asks by default.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

QString CSaveFileDialog::InitialFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Qt may name a documents folder that does not exist, hence the check on disk.
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

void CSaveFileDialog::SetNextPath(std::optional<QString> path) {
  // A queued cancel stores an empty path that Ask does not read, since it tests chosen first.
  g_savePaths.push_back({path.has_value(), path.value_or(QString())});
}

QString CSaveFileDialog::LastSuggestion() { return g_lastSuggestion; }

void CSaveFileDialog::Reset() {
  g_savePaths.clear();
  g_saveLog.clear();
  g_lastSuggestion.clear();
}

const std::vector<QString>& CSaveFileDialog::Log() { return g_saveLog; }
