// Helpers shared by the desktop program's tests: the prompt seams reset
// around each test, fixture folders, and a recorder for
// shell open requests.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "diff/DiffCounter.h"
#include "engine/ItemFile.h"
#include "platform/ShellExecute.h"

class CVelmoraDlg;

// Clears every seam, and again at the end.
class GuiTestScope {
 public:
  GuiTestScope();
  ~GuiTestScope();
  GuiTestScope(const GuiTestScope&) = delete;
  GuiTestScope& operator=(const GuiTestScope&) = delete;
};

// A temporary folder to count.
class Fixture {
 public:
  Fixture();
  QString Path() const { return m_dir.path(); }
  // Writes `bytes` to `relative` (folders created as needed); returns the path.
  QString Write(const QString& relative, const QByteArray& bytes) const;
  QString Mkdir(const QString& relative) const;

 private:
  QTemporaryDir m_dir;
};

// Records what the shell would have been asked to open.
class OpenRecorder {
 public:
  OpenRecorder();
  ~OpenRecorder();
  std::vector<CShellExecute::Request> m_requests;
};

// The full paths of the records, in list order.
std::vector<QString> Paths(const CItemFileList& files);
// "a.c → 同一" style lines for a comparison's entries, in entry order.
QStringList Statuses(const CDiffFileList& entries);

// Types `folder` into the dialog's field, `oldFolder` into the comparison
// field, the revisions into the revision field beside each, and presses the
// action button.
void StartJob(CVelmoraDlg& dialog, const QString& folder, const QString& oldFolder = {},
              const QString& revision = {}, const QString& oldRevision = {});
// The names of a workbook's sheets as an independent reader (openpyxl, via
// tests/dump_xlsx.py) sees them; empty when it cannot read the file.
QStringList SheetNames(const QString& workbook);
// What follows `key` on each of dump_xlsx.py's lines of that key, in order
// ("hidden" gives "1 2" for row 2 of sheet 1); empty when it cannot read the file.
QStringList WorkbookFacts(const QString& workbook, const QString& key);

// Waits until the job has ended; false on timeout.
bool WaitUntilIdle(CVelmoraDlg& dialog, int timeoutMs = 60000);

// Root lists every folder, so a test of what a user may not read runs itself
// again as the unprivileged user nobody when this process is root (the Qt
// Test function of that name only). Returns true when it did, after checking
// that run's outcome; the test then returns at once.
bool RerunAsNobody();
