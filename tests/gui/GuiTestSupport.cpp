/*
 * Sets up, drives and inspects the dialog's GUI tests. A test holds a scope object that resets the
 * process-wide prompt state at both ends, fills a temporary folder, then starts a job by setting
 * the dialog's fields and clicking its button. It next waits for the pipeline to go idle, and only
 * then reads the results, either from the lists in memory or from a saved workbook dumped by a
 * Python script.
 */
#include "GuiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include "engine/ExtInfo.h"
#include "ui/BrowseFolderDialog.h"
#include "ui/Prompts.h"
#include "ui/VelmoraDlg.h"

GuiTestScope::GuiTestScope() {
  // Remembered settings go to a folder of the test's own, never the user's,
  // and each test starts without any.
  static QTemporaryDir settingsDir;
  // The path must be set before the QSettings below is constructed, since existing objects keep
  // their old location. The folder is static, so tests in one process share it and clear() is what
  // separates them.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QSettings(QStringLiteral("velmora"), QStringLiteral("velmora")).clear();
  CMessageBox::SetScriptedOnly(true);
  CMessageBox::Reset();
  CSaveFileDialog::Reset();
  CBrowseFolderDialog::ResetSeam();
}

GuiTestScope::~GuiTestScope() {
  CMessageBox::Reset();
  CSaveFileDialog::Reset();
  CBrowseFolderDialog::ResetSeam();
}

Fixture::Fixture() { m_dir.setAutoRemove(true); }

QString Fixture::Write(const QString& relative, const QByteArray& bytes) const {
  const QString path = m_dir.filePath(relative);
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return path;
}

QString Fixture::Mkdir(const QString& relative) const {
  const QString path = m_dir.filePath(relative);
  QDir().mkpath(path);
  return path;
}

OpenRecorder::OpenRecorder() {
  CShellExecute::SetOpener([this](const CShellExecute::Request& request) {
    m_requests.push_back(request);
    return 0;
  });
}

// The opener captured `this`, so it must not outlive the recorder.
OpenRecorder::~OpenRecorder() { CShellExecute::SetOpener(nullptr); }

std::vector<QString> Paths(const CItemFileList& files) {
  std::vector<QString> paths;
  for (const auto& file : files) paths.push_back(QString::fromStdU16String(file->Path()));
  return paths;
}

QStringList Statuses(const CDiffFileList& entries) {
  QStringList lines;
  for (const CDiffFile& entry : entries) {
    const std::u16string_view status = DiffStatusText(entry.m_status);
    lines << QFile::decodeName(QByteArray::fromStdString(entry.m_relativePath)) +
             QStringLiteral(" → ") +
             QString::fromUtf16(status.data(), static_cast<qsizetype>(status.size()));
  }
  return lines;
}

void StartJob(CVelmoraDlg& dialog, const QString& folder, const QString& oldFolder, const QString& revision,
              const QString& oldRevision) {
  // All four fields are written each time, so an omitted argument blanks whatever an earlier job
  // left there.
  static_cast<QLineEdit*>(dialog.Control(1000))->setText(folder);
  static_cast<QLineEdit*>(dialog.Control(1100))->setText(revision);
  static_cast<QLineEdit*>(dialog.Control(1009))->setText(oldFolder);
  static_cast<QLineEdit*>(dialog.Control(1101))->setText(oldRevision);
  static_cast<QPushButton*>(dialog.Control(1))->click();
}

QStringList SheetNames(const QString& workbook) {
  // "sheet <n> <name>", one line per sheet in order.
  QStringList names;
  // Each fact is "<n> <name>"; cutting at the first space only turns "1 My Data" into "My Data".
  for (const QString& fact : WorkbookFacts(workbook, QStringLiteral("sheet"))) names << fact.section(u' ', 1);
  return names;
}

QStringList WorkbookFacts(const QString& workbook, const QString& key) {
  QProcess dump;
  dump.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(VELMORA_TEST_DIR "/dump_xlsx.py"), workbook});
  if (!dump.waitForFinished(60000) || dump.exitStatus() != QProcess::NormalExit ||
      dump.exitCode() != 0) {
    return {};
  }
  QStringList facts;
  for (const QString& line : QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n')) {
    // The added space stops a key from matching a longer one; with "hidden", "hidden 1 2" yields
    // "1 2".
    if (line.startsWith(key + u' ')) facts << line.mid(key.size() + 1);
  }
  return facts;
}

bool WaitUntilIdle(CVelmoraDlg& dialog, int timeoutMs) {
  // qWaitFor keeps processing events while it polls.
  return QTest::qWaitFor(
      [&] {
        return dialog.Pipeline().GetStage() == CJobPipeline::Stage::Idle &&
               !dialog.Pipeline().IsRunning();
      },
      timeoutMs);
}

bool RerunAsNobody() {
  // Also ends the recursion: the child runs as 65534, gets false here and carries out the test
  // body itself.
  if (geteuid() != 0) return false;
  QProcess run;
  run.setProcessChannelMode(QProcess::ForwardedChannels);
  run.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
             QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
             QString::fromLatin1(QTest::currentTestFunction())});
  const bool ended = run.waitForFinished(120000);
  // QVERIFY2 returns without a value on failure, which a bool function cannot do, hence the void
  // lambda.
  [&] {
    QVERIFY2(ended, "the run as nobody did not end");
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
             "the run as nobody failed (its output is above)");
  }();
  return true;
}
