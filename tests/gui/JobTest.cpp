// Whole jobs through the main dialog with scripted prompts: the workbook,
// the not-found box, stopping or closing in each stage, and comparison jobs
// started from the comparison folder field.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>

#include "GuiTestSupport.h"
#include "ui/DialogMessageSink.h"
#include "ui/Prompts.h"
#include "diff/DiffCounter.h"
#include "job/JobMessages.h"
#include "platform/SourceFile.h"
#include "ui/VelmoraDlg.h"

namespace {

const QString kSubfolderQuestion = QStringLiteral("サブフォルダーも対象にしますか？");
const QString kOpenQuestion = QStringLiteral("保存したファイルを開きますか？");
const QString kNotFound = QStringLiteral("対象ファイルが見つかりませんでした。");
const QString kStopped = QStringLiteral("中止しました");
const QString kDiscardQuestion =
    QStringLiteral("カウント結果を保存せずに終了しますか？\n「いいえ」を選ぶと保存先の選択に戻ります。");

QPushButton* Button(CVelmoraDlg& d, int id) { return static_cast<QPushButton*>(d.Control(id)); }

QStringList Texts() {
  QStringList texts;
  for (const CMessageBox::Shown& shown : CMessageBox::Log()) texts << shown.text;
  return texts;
}

// Runs `action` once, on the first worker message `number` that reaches the
// dialog while a job runs, before the dialog handles it.
class OnMessage : public QObject {
 public:
  OnMessage(CVelmoraDlg& dialog, uint32_t number, std::function<void()> action)
      : m_dialog(dialog), m_number(number), m_action(std::move(action)) {
    dialog.installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == CWorkerEvent::EventType()) {
      const WorkerMessage& m = static_cast<CWorkerEvent*>(e)->m_message;
      if (m_fired) ++m_after;
      if (!m_fired && m.message == m_number && m_dialog.Pipeline().IsRunning()) {
        m_fired = true;
        m_action();
      }
    }
    return false;
  }
  bool m_fired = false;
  int m_after = 0;  // worker messages that reached the dialog afterwards

 private:
  CVelmoraDlg& m_dialog;
  uint32_t m_number;
  std::function<void()> m_action;
};

// Counting is far quicker than any user, and it begins with the search, so a
// press "during counting" is staged: every read waits until the counting
// worker is signalled; when the search's end arrives, this hands it to the
// job chain itself (counting is now its stage), signals the counting
// worker's stop event (as the press would) and then presses `button` while
// the worker runs.
CEvent* g_countStop = nullptr;
CEvent* g_countQuit = nullptr;
ssize_t ReadWhenSignalled(int fd, void* buffer, size_t n) {
  while (!g_countStop->IsSet() && !g_countQuit->IsSet()) QThread::usleep(200);
  return ::read(fd, buffer, n);
}

class PressDuringCounting : public QObject {
 public:
  PressDuringCounting(CVelmoraDlg& dialog, int button) : m_dialog(dialog), m_button(button) {
    dialog.installEventFilter(this);
    g_countStop = dialog.Pipeline().m_count.m_pStopEvent.get();
    g_countQuit = dialog.Pipeline().m_count.m_pQuitEvent.get();
    CSourceFile::SetReadFunction(&ReadWhenSignalled);
  }
  ~PressDuringCounting() override { CSourceFile::SetReadFunction(nullptr); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != CWorkerEvent::EventType()) return false;
    const WorkerMessage& m = static_cast<CWorkerEvent*>(e)->m_message;
    if (m_fired) {
      ++m_after;
      return false;
    }
    if (m.message != WM_FILESEARCH_END) return false;
    m_fired = true;
    m_dialog.Pipeline().HandleMessage(m);
    m_dialog.Pipeline().m_count.m_pStopEvent->SetEvent();
    m_runningAtPress = m_dialog.Pipeline().IsRunning();
    Button(m_dialog, m_button)->click();
    CSourceFile::SetReadFunction(nullptr);  // later jobs read freely
    return true;
  }
  bool m_fired = false;
  bool m_runningAtPress = false;
  int m_after = 0;  // worker messages that reached the dialog after the press

 private:
  CVelmoraDlg& m_dialog;
  int m_button;
};

void WriteManyFiles(const Fixture& fixture, int count) {
  QByteArray body;
  for (int i = 0; i < 200; ++i) body += "int value = 1; // a line of code\n";
  for (int i = 0; i < count; ++i) fixture.Write(QStringLiteral("f%1.c").arg(i, 4, 10, QChar('0')), body);
}

}  // namespace

class TestJob : public QObject {
  Q_OBJECT

 private slots:
  void init() { m_scope = std::make_unique<GuiTestScope>(); }
  void cleanup() { m_scope.reset(); }

  void wholeJob_data() {
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("subfolders yes") << true << QStringList{"a.c", "b.sql", "sub/c.cpp"};
    QTest::newRow("subfolders no") << false << QStringList{"a.c", "b.sql"};
  }
  void wholeJob() {
    QFETCH(bool, subfolders);
    QFETCH(QStringList, expected);
    Fixture fixture;
    fixture.Write("a.c", "int a; /* one */\n\nint b;\n");
    fixture.Write("b.sql", "-- q\nSELECT 1;\n");
    fixture.Write("notes.txt", "not a source\n");
    fixture.Write("sub/c.cpp", "// c\nint c;\n");
    QTemporaryDir out;
    const QString workbook = out.filePath("steps.xlsx");
    OpenRecorder opened;

    CMessageBox::SetNextAnswer(subfolders ? QMessageBox::Yes : QMessageBox::No);
    CSaveFileDialog::SetNextPath(workbook);
    CMessageBox::SetNextAnswer(QMessageBox::No);  // do not open the workbook

    CVelmoraDlg dialog;
    std::vector<QString> reported;
    int counted = 0;
    dialog.m_reportObserver = [&](const CItemFileList& files, bool failed) {
      QVERIFY(!failed);
      reported = Paths(files);
      for (const auto& f : files) counted += f->m_isCounted;
    };
    StartJob(dialog, fixture.Path());
    QVERIFY(dialog.StatusText().isEmpty());  // nothing behind the subfolder question
    QVERIFY(WaitUntilIdle(dialog));

    std::vector<QString> want;
    for (const QString& name : expected) want.push_back(QDir(fixture.Path()).filePath(name));
    QCOMPARE(reported, want);
    QCOMPARE(counted, static_cast<int>(want.size()));
    QVERIFY(QFileInfo(workbook).size() > 0);
    QCOMPARE(Texts(), (QStringList{kSubfolderQuestion, kOpenQuestion}));
    QCOMPARE(CMessageBox::Log().front().caption, QStringLiteral("Velmora"));
    QCOMPARE(CMessageBox::Log().front().icon, QMessageBox::Question);
    QCOMPARE(CSaveFileDialog::Log(), (std::vector<QString>{"Excel(*.xlsx)|*.xlsx||"}));
    QVERIFY(opened.m_requests.empty());
    // The end stays on the status line: where the workbook went, and how much.
    QCOMPARE(dialog.StatusText(), QStringLiteral("保存しました (%1 ファイル): %2").arg(want.size()).arg(workbook));
    QVERIFY(dialog.Pipeline().Files().empty());
    QCOMPARE(Button(dialog, 1)->text(), QStringLiteral("カウント&&Excel保存"));
  }

  // The exclusion row: the patterns typed (spaces and ";" between them) and
  // the generated-code box leave files out, and the workbook lists them on
  // its own sheet.
  void exclusionRowLeavesOut() {
    Fixture fixture;
    fixture.Write("a.c", "int a;\n");
    fixture.Write("x.tmp.c", "int x;\n");
    fixture.Write("vendor/v.c", "int v;\n");
    fixture.Write("gen.c", "// Code generated by gen. DO NOT EDIT.\nint g;\n");
    QTemporaryDir out;
    const QString workbook = out.filePath("steps.xlsx");
    CMessageBox::SetNextAnswer(QMessageBox::Yes);
    CSaveFileDialog::SetNextPath(workbook);
    CMessageBox::SetNextAnswer(QMessageBox::No);

    CVelmoraDlg dialog;
    auto* patterns = static_cast<QLineEdit*>(dialog.Control(1103));
    auto* generated = static_cast<QCheckBox*>(dialog.Control(1104));
    QVERIFY(patterns != nullptr && generated != nullptr);
    QVERIFY(!generated->isChecked());
    QTest::keyClicks(patterns, QStringLiteral("vendor/ ;*.tmp.c"));
    QTest::mouseClick(generated, Qt::LeftButton);
    QVERIFY(generated->isChecked());
    StartJob(dialog, fixture.Path());
    QVERIFY(!patterns->isEnabled() || !dialog.Pipeline().IsRunning());
    QVERIFY(WaitUntilIdle(dialog));
    QVERIFY(patterns->isEnabled());

    QStringList excluded;
    for (const CExcludedEntry& entry : dialog.Pipeline().Excluded()) {
      excluded << QString::fromStdString(entry.m_nativePath).mid(fixture.Path().size() + 1) +
                      (entry.m_folder ? "/ " : " ") + QString::fromStdString(entry.m_rule);
    }
    QCOMPARE(excluded, (QStringList{"gen.c Code generated ... DO NOT EDIT.", "vendor/ vendor/", "x.tmp.c *.tmp.c"}));
    QCOMPARE(SheetNames(workbook), (QStringList{"カウント結果", "除外ファイル", "集計", "条件"}));
  }

  // The enabling rule trims the folder text, the search does not: a folder
  // whose name ends in a space is still found.
  void folderTakenAsTyped() {
    Fixture fixture;
    fixture.Write("ends in space /a.c", "int a;\n");
    CSaveFileDialog::SetNextPath(std::nullopt);
    CVelmoraDlg dialog;
    std::vector<QString> reported;
    dialog.m_reportObserver = [&](const CItemFileList& files, bool) { reported = Paths(files); };
    StartJob(dialog, fixture.Path() + "/ends in space ");
    QVERIFY(WaitUntilIdle(dialog));
    QCOMPARE(reported, std::vector<QString>{fixture.Path() + "/ends in space /a.c"});
  }

  void notFound() {
    Fixture fixture;
    fixture.Write("readme.txt", "nothing to count\n");
    CMessageBox::SetNextAnswer(QMessageBox::Ok);
    CVelmoraDlg dialog;
    StartJob(dialog, fixture.Path());
    QVERIFY(WaitUntilIdle(dialog));
    QCOMPARE(Texts(), QStringList{kNotFound});
    QCOMPARE(CMessageBox::Log().front().caption, QStringLiteral("Velmora"));
    QCOMPARE(CMessageBox::Log().front().icon, QMessageBox::Information);
    QVERIFY(CSaveFileDialog::Log().empty());
    QVERIFY(dialog.StatusText().isEmpty());
    QCOMPARE(Button(dialog, 1)->text(), QStringLiteral("カウント&&Excel保存"));
  }

  // Folders the search could not read: one notice at the end of the job,
  // after the workbook, listing each with its reason; the job goes on.
  void skippedFoldersNotice() {
    if (RerunAsNobody()) return;
    Fixture fixture;
    fixture.Write("a.c", "int a;\n");
    fixture.Write("shut/b.c", "int b;\n");
    const QString shut = QDir(fixture.Path()).filePath("shut");
    QVERIFY(QFile::setPermissions(shut, QFileDevice::Permissions()));
    QTemporaryDir out;
    CMessageBox::SetNextAnswer(QMessageBox::Yes);
    CSaveFileDialog::SetNextPath(out.filePath("r.xlsx"));
    CMessageBox::SetNextAnswer(QMessageBox::No);
    CMessageBox::SetNextAnswer(QMessageBox::Ok);
    CVelmoraDlg dialog;
    std::vector<QString> reported;
    dialog.m_reportObserver = [&](const CItemFileList& files, bool) { reported = Paths(files); };
    StartJob(dialog, fixture.Path());
    QVERIFY(WaitUntilIdle(dialog));
    QFile::setPermissions(shut, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner);
    QCOMPARE(reported, std::vector<QString>{QDir(fixture.Path()).filePath("a.c")});
    QVERIFY(QFileInfo(out.filePath("r.xlsx")).size() > 0);
    const QString notice = QStringLiteral(
        "次のフォルダーは読み込めなかったため、カウントしていません。\n\n%1: アクセス権がありません")
                               .arg(shut);
    QCOMPARE(Texts(), (QStringList{kSubfolderQuestion, kOpenQuestion, notice}));
    QCOMPARE(CMessageBox::Log().back().icon, QMessageBox::Information);
    QCOMPARE(CMessageBox::Log().back().caption, QStringLiteral("Velmora"));
  }

  // In a comparison the same notice says what became of the files below the
  // folders: those on the other side only are 比較不可, not deleted.
  void skippedFoldersNoticeOfAComparison() {
    if (RerunAsNobody()) return;
    Fixture fixture;
    fixture.Write("old/a.c", "int a;\n");
    fixture.Write("new/a.c", "int a;\n");
    fixture.Write("old/shut/b.c", "int b;\n");
    fixture.Write("new/shut/b.c", "int b;\n");
    const QString shut = QDir(fixture.Path()).filePath("new/shut");
    QVERIFY(QFile::setPermissions(shut, QFileDevice::Permissions()));
    CMessageBox::SetNextAnswer(QMessageBox::Yes);
    CSaveFileDialog::SetNextPath(std::nullopt);
    CMessageBox::SetNextAnswer(QMessageBox::Ok);
    CVelmoraDlg dialog;
    QStringList statuses;
    dialog.m_diffReportObserver = [&](const CDiffFileList& entries, const CItemFileList&, bool) {
      statuses = Statuses(entries);
    };
    StartJob(dialog, fixture.Path() + "/new", fixture.Path() + "/old");
    QVERIFY(WaitUntilIdle(dialog));
    QFile::setPermissions(shut, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner);
    QCOMPARE(statuses, (QStringList{QStringLiteral("a.c → 同一"), QStringLiteral("shut/b.c → 比較不可")}));
    const QString notice = QStringLiteral(
        "次のフォルダーは読み込めなかったため、カウントしていません。\n\n%1: アクセス権がありません\n"
        "その下にあって片方にしかないファイルは「比較不可」とし、ステップに数えていません。")
                               .arg(shut);
    QCOMPARE(Texts(), (QStringList{kSubfolderQuestion, kDiscardQuestion, notice}));
  }

  // A long list is cut short: the first twenty, then how many more.
  void skippedFoldersNoticeIsCutShort() {
    CSkippedFolderList folders;
    for (int i = 0; i < 25; ++i) folders.push_back({"/src/f" + std::to_string(i), EACCES});
    folders[1].m_error = ENOENT;
    CMessageBox::SetNextAnswer(QMessageBox::Ok);
    CVelmoraDlg dialog;
    dialog.ShowSkippedFolders(folders);
    const QStringList lines = Texts().value(0).split(u'\n');
    QCOMPARE(lines.size(), 2 + 20 + 1);
    QCOMPARE(lines[2], QStringLiteral("/src/f0: アクセス権がありません"));
    QCOMPARE(lines[3], QStringLiteral("/src/f1: フォルダーがありません"));
    QCOMPARE(lines[21], QStringLiteral("/src/f19: アクセス権がありません"));
    QCOMPARE(lines.last(), QStringLiteral("ほか 5 フォルダー"));
  }

  // "中止" pressed during the search (just after the subfolder question)
  // ends the job: no report, no save dialog, no "nothing found" box, whether
  // or not files had been found.
  void stopDuringSearch_data() {
    QTest::addColumn<QString>("subfolder");
    QTest::newRow("files found before the stop") << "m_sub";
    QTest::newRow("nothing found before the stop") << "0_sub";
  }
  void stopDuringSearch() {
    QFETCH(QString, subfolder);
    Fixture fixture;
    fixture.Write("a.c", "int a;\n");
    fixture.Write("b.cpp", "int b;\n");
    fixture.Write(subfolder + "/x.c", "int x;\n");
    fixture.Write("z.h", "int z;\n");
    CVelmoraDlg dialog;
    CMessageBox::SetNextAnswer([&] {
      // The user answers Yes and presses "中止" at once: the stop is signalled
      // before the search reads its next entry.
      dialog.Pipeline().m_search.m_pStopEvent->SetEvent();
      QTimer::singleShot(0, &dialog, [&] { Button(dialog, 1)->click(); });
      return QMessageBox::Yes;
    });
    int reports = 0;
    dialog.m_reportObserver = [&](const CItemFileList&, bool) { ++reports; };
    StartJob(dialog, fixture.Path());
    QVERIFY(WaitUntilIdle(dialog));
    QTest::qWait(20);  // anything still queued changes nothing

    QCOMPARE(reports, 0);
    QCOMPARE(Texts(), QStringList{kSubfolderQuestion});
    QVERIFY(CSaveFileDialog::Log().empty());
    QCOMPARE(dialog.StatusText(), kStopped);
  }

  // "中止" pressed at random moments of a small job (during the search, at
  // any file, between the counting's end and the save question): a job that
  // was running at the press never shows the save dialog afterwards. Run
  // under ThreadSanitizer too.
  void stopAtRandomMomentsNeverAsksWhereToSave() {
    Fixture fixture;
    for (int i = 0; i < 12; ++i) fixture.Write(QStringLiteral("d%1/f%2.c").arg(i % 3).arg(i), "int x;\n// y\n");
    CVelmoraDlg dialog;
    std::mt19937 rng(22);
    int stopped = 0;
    for (int round = 0; round < 200; ++round) {
      CMessageBox::Reset();
      CSaveFileDialog::Reset();
      CMessageBox::SetNextAnswer(QMessageBox::Yes);  // subfolders; a cancelled save asks nothing more
      CSaveFileDialog::SetNextPath(std::nullopt);
      bool fired = false;
      bool pressed = false;
      size_t savesAtPress = 0;
      int stageAtPress = -1;
      StartJob(dialog, fixture.Path());
      QTimer::singleShot(std::chrono::milliseconds(rng() % 20), &dialog, [&] {
        fired = true;
        if (Button(dialog, 1)->text() != QStringLiteral("中止")) return;
        pressed = true;
        savesAtPress = CSaveFileDialog::Log().size();
        stageAtPress = int(dialog.Pipeline().GetStage());
        Button(dialog, 1)->click();
      });
      QVERIFY(QTest::qWaitFor([&] { return fired; }, 60000));
      QVERIFY(WaitUntilIdle(dialog));
      if (!pressed) continue;
      ++stopped;
      QTest::qWait(1);  // messages still queued
      QCOMPARE(CSaveFileDialog::Log().size(), savesAtPress);
      QVERIFY2(dialog.StatusText() == kStopped, qPrintable(QStringLiteral("stage %1: %2").arg(stageAtPress).arg(Texts().join(u'|'))));
    }
    // Most presses must land while a job runs, or this tests nothing.
    QVERIFY2(stopped >= 50, qPrintable(QString::number(stopped)));
  }

  // A filled comparison field: NEW is the folder field, OLD the comparison
  // field as typed (its name ends in a space here). The subfolder question is
  // asked once for both searches and OLD is searched by the same answer.
  void comparisonJob_data() {
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("subfolders yes")
        << true
        << QStringList{"a.c → 同一", "b.c → 変更", "sub/c.cpp → 追加", "sub/d.h → 削除"};
    QTest::newRow("subfolders no") << false << QStringList{"a.c → 同一", "b.c → 変更"};
  }
  void comparisonJob() {
    QFETCH(bool, subfolders);
    QFETCH(QStringList, expected);
    Fixture fixture;
    fixture.Write("new/a.c", "int a;\n");
    fixture.Write("new/b.c", "int a;\nint c;\n");
    fixture.Write("new/sub/c.cpp", "int c;\n");
    fixture.Write("old /a.c", "int a;\n");
    fixture.Write("old /b.c", "int a;\nint b;\n");
    fixture.Write("old /notes.txt", "not a source\n");
    fixture.Write("old /sub/d.h", "int d;\n");
    QTemporaryDir out;
    const QString workbook = out.filePath("diff.xlsx");
    CMessageBox::SetNextAnswer(subfolders ? QMessageBox::Yes : QMessageBox::No);
    CSaveFileDialog::SetNextPath(workbook);
    CMessageBox::SetNextAnswer(QMessageBox::No);  // do not open the workbook

    CVelmoraDlg dialog;
    int plainReports = 0;
    dialog.m_reportObserver = [&](const CItemFileList&, bool) { ++plainReports; };
    int reports = 0;
    QStringList statuses;
    std::vector<QString> newFiles;
    dialog.m_diffReportObserver = [&](const CDiffFileList& entries, const CItemFileList& files,
                                      bool failed) {
      ++reports;
      QVERIFY(!failed);
      statuses = Statuses(entries);
      newFiles = Paths(files);
      for (const CDiffFile& entry : entries) QVERIFY(entry.m_hasSteps);
    };
    StartJob(dialog, fixture.Path() + "/new", fixture.Path() + "/old ");
    QVERIFY(dialog.Pipeline().IsDiffJob());
    QVERIFY(WaitUntilIdle(dialog));

    QCOMPARE(reports, 1);
    QCOMPARE(plainReports, 0);
    QCOMPARE(statuses, expected);
    QCOMPARE(newFiles.size(), static_cast<size_t>(subfolders ? 3 : 2));
    QCOMPARE(Texts(), (QStringList{kSubfolderQuestion, kOpenQuestion}));
    QCOMPARE(CMessageBox::PendingAnswers(), size_t{0});
    QCOMPARE(CSaveFileDialog::Log(), (std::vector<QString>{"Excel(*.xlsx)|*.xlsx||"}));
    QCOMPARE(SheetNames(workbook), (QStringList{QStringLiteral("差分カウント結果"), QStringLiteral("カウント結果"),
                                                QStringLiteral("集計"), QStringLiteral("条件")}));
    QCOMPARE(dialog.StatusText(), QStringLiteral("保存しました (%1 ファイル): %2").arg(statuses.size()).arg(workbook));
    QCOMPARE(Button(dialog, 1)->text(), QStringLiteral("カウント&&Excel保存"));
  }

  // The details box: the workbook of a comparison gets the sheet 差分明細
  // after NEW's count and before the summary, one row per step.
  void comparisonWithDetails() {
    Fixture fixture;
    fixture.Write("new/b.c", "int a;\nint c;\n// note\nint d;\n");
    fixture.Write("old/b.c", "int a;\nint b;\n");
    QTemporaryDir out;
    const QString workbook = out.filePath("diff.xlsx");
    CSaveFileDialog::SetNextPath(workbook);
    CMessageBox::SetNextAnswer(QMessageBox::No);  // do not open the workbook
    CVelmoraDlg dialog;
    static_cast<QCheckBox*>(dialog.Control(1105))->setChecked(true);
    StartJob(dialog, fixture.Path() + "/new", fixture.Path() + "/old");
    QVERIFY(WaitUntilIdle(dialog));
    QCOMPARE(SheetNames(workbook), (QStringList{QStringLiteral("差分カウント結果"), QStringLiteral("カウント結果"),
                                                QStringLiteral("差分明細"), QStringLiteral("集計"),
                                                QStringLiteral("条件")}));
    const CDetailsSpool* spool = dialog.Pipeline().DetailsSpool();
    QVERIFY(spool != nullptr);
  }

  // "変更のないファイルを隠す" can be ticked only for a comparison, and then
  // hides the unchanged files' rows of the diff sheet.
  void changedOnlyBoxHidesUnchangedRows() {
    Fixture fixture;
    fixture.Write("new/a.c", "int a;\n");
    fixture.Write("new/b.c", "int a;\nint c;\n");
    fixture.Write("old/a.c", "int a;\n");
    fixture.Write("old/b.c", "int a;\nint b;\n");
    QTemporaryDir out;
    const QString workbook = out.filePath("diff.xlsx");
    CSaveFileDialog::SetNextPath(workbook);
    CMessageBox::SetNextAnswer(QMessageBox::No);  // do not open the workbook

    CVelmoraDlg dialog;
    auto* box = static_cast<QCheckBox*>(dialog.Control(1106));
    QVERIFY(box != nullptr);
    QVERIFY(!box->isEnabled());
    static_cast<QLineEdit*>(dialog.Control(1101))->setText(QStringLiteral("v1"));  // a revision compares too
    QVERIFY(box->isEnabled());
    static_cast<QLineEdit*>(dialog.Control(1101))->clear();
    QVERIFY(!box->isEnabled());
    static_cast<QLineEdit*>(dialog.Control(1009))->setText(fixture.Path() + "/old");
    QVERIFY(box->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    StartJob(dialog, fixture.Path() + "/new", fixture.Path() + "/old");
    QVERIFY(dialog.Pipeline().ChangedOnly());
    QVERIFY(WaitUntilIdle(dialog));
    QCOMPARE(WorkbookFacts(workbook, QStringLiteral("hidden")), QStringList{QStringLiteral("1 2")});
  }

  // A comparison field holding only blanks asks for no comparison.
  void blankComparisonFieldCountsOnly() {
    Fixture fixture;
    fixture.Write("a.c", "int a;\n");
    CSaveFileDialog::SetNextPath(std::nullopt);
    CVelmoraDlg dialog;
    std::vector<QString> reported;
    dialog.m_reportObserver = [&](const CItemFileList& files, bool) { reported = Paths(files); };
    int diffReports = 0;
    dialog.m_diffReportObserver = [&](const CDiffFileList&, const CItemFileList&, bool) {
      ++diffReports;
    };
    StartJob(dialog, fixture.Path(), QStringLiteral(" \t "));
    QVERIFY(!dialog.Pipeline().IsDiffJob());
    QVERIFY(WaitUntilIdle(dialog));
    QCOMPARE(reported, std::vector<QString>{QDir(fixture.Path()).filePath("a.c")});
    QCOMPARE(diffReports, 0);
  }

  // "中止" during either search of a comparison ends the job with no report:
  // half a tree would be compared against a whole one. The subfolder question
  // comes from the search that meets a subfolder first: NEW's when both have
  // one, OLD's when only OLD has.
  void stopDuringComparisonSearch_data() {
    QTest::addColumn<bool>("newHasSubfolder");
    QTest::newRow("during NEW's search") << true;
    QTest::newRow("during OLD's search") << false;
  }
  void stopDuringComparisonSearch() {
    QFETCH(bool, newHasSubfolder);
    Fixture fixture;
    fixture.Write("new/a.c", "int a;\n");
    if (newHasSubfolder) fixture.Write("new/sub/b.c", "int b;\n");
    fixture.Write("old/a.c", "int a;\n");
    fixture.Write("old/sub/b.c", "int b;\n");
    CVelmoraDlg dialog;
    size_t newFilesAtQuestion = 0;
    CMessageBox::SetNextAnswer([&] {
      newFilesAtQuestion = dialog.Pipeline().Files().size();
      dialog.Pipeline().m_search.m_pStopEvent->SetEvent();
      QTimer::singleShot(0, &dialog, [&] { Button(dialog, 1)->click(); });
      return QMessageBox::Yes;
    });
    int reports = 0;
    dialog.m_reportObserver = [&](const CItemFileList&, bool) { ++reports; };
    dialog.m_diffReportObserver = [&](const CDiffFileList&, const CItemFileList&, bool) {
      ++reports;
    };
    StartJob(dialog, fixture.Path() + "/new", fixture.Path() + "/old");
    QVERIFY(WaitUntilIdle(dialog));
    QTest::qWait(50);  // nothing still queued may start a later stage
    // Asked in NEW's search, NEW's list was not whole yet; in OLD's, it was.
    QCOMPARE(newFilesAtQuestion == (newHasSubfolder ? 2u : 1u), !newHasSubfolder);
    QCOMPARE(reports, 0);
    QCOMPARE(Texts(), QStringList{kSubfolderQuestion});  // and no not-found box
    QVERIFY(CSaveFileDialog::Log().empty());
    QCOMPARE(dialog.StatusText(), kStopped);
    QVERIFY(!dialog.Pipeline().IsRunning());
    QCOMPARE(Button(dialog, 1)->text(), QStringLiteral("カウント&&Excel保存"));
  }

  // "中止" during counting: no report, the status line says so, the list
  // stays until the next start, which begins afresh.
  void stopDuringCounting() {
    Fixture fixture;
    WriteManyFiles(fixture, 200);
    CVelmoraDlg dialog;
    int reports = 0;
    size_t reportedCount = 0;
    dialog.m_reportObserver = [&](const CItemFileList& files, bool) {
      ++reports;
      reportedCount = files.size();
    };
    CSaveFileDialog::SetNextPath(std::nullopt);  // for the second job below
    PressDuringCounting stop(dialog, 1);
    StartJob(dialog, fixture.Path());
    QVERIFY(WaitUntilIdle(dialog));
    QVERIFY(stop.m_fired);
    QVERIFY(stop.m_runningAtPress);
    QTest::qWait(50);  // any progress still queued must change nothing
    QCOMPARE(reports, 0);
    QVERIFY(CSaveFileDialog::Log().empty());
    QCOMPARE(dialog.StatusText(), kStopped);
    QCOMPARE(dialog.Pipeline().Files().size(), size_t{200});
    QVERIFY(!dialog.Pipeline().Files().back()->m_isCounted);
    QCOMPARE(Button(dialog, 1)->text(), QStringLiteral("カウント&&Excel保存"));

    Button(dialog, 1)->click();  // the save dialog is cancelled: the job still ends
    QVERIFY(WaitUntilIdle(dialog));
    QCOMPARE(reports, 1);
    QCOMPARE(reportedCount, size_t{200});
  }

  // Closing during counting ends the dialog after the file in hand; no
  // further counting message is handled.
  void closeDuringCounting() {
    Fixture fixture;
    WriteManyFiles(fixture, 200);
    CVelmoraDlg dialog;
    dialog.show();
    int reports = 0;
    dialog.m_reportObserver = [&](const CItemFileList&, bool) { ++reports; };
    CSaveFileDialog::SetNextPath(std::nullopt);  // never asked, if all is well
    PressDuringCounting close(dialog, 2);
    StartJob(dialog, fixture.Path());
    QVERIFY(QTest::qWaitFor([&] { return close.m_fired; }, 60000));
    QVERIFY(close.m_runningAtPress);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.Pipeline().IsRunning());
    const QString statusAtClose = dialog.StatusText();
    QTest::qWait(50);  // messages still queued reach a closed dialog and change nothing
    QCOMPARE(dialog.StatusText(), statusAtClose);
    QCOMPARE(reports, 0);
    QVERIFY(CSaveFileDialog::Log().empty());
  }

  // Closing while the report is built waits for it: the workbook is saved
  // and the open prompt is answered during the wait.
  void closeDuringReport() {
    Fixture fixture;
    fixture.Write("a.c", "int a;\n");
    QTemporaryDir out;
    const QString workbook = out.filePath("r.xlsx");
    CVelmoraDlg dialog;
    dialog.show();
    int reports = 0;
    dialog.m_reportObserver = [&](const CItemFileList&, bool) { ++reports; };
    bool waitingAtOpenPrompt = false;
    CSaveFileDialog::SetNextPath(workbook);
    CMessageBox::SetNextAnswer([&] {
      waitingAtOpenPrompt = dialog.IsWaiting();
      return QMessageBox::No;
    });
    // Press the button as soon as the report stage has started.
    OnMessage press(dialog, WM_EXCEL_START, [&] {
      QTimer::singleShot(0, &dialog, [&] { Button(dialog, 2)->click(); });
    });
    StartJob(dialog, fixture.Path());
    QVERIFY(QTest::qWaitFor([&] { return press.m_fired && !dialog.Pipeline().IsRunning(); }, 60000));
    QVERIFY(WaitUntilIdle(dialog));
    QVERIFY(QFileInfo(workbook).size() > 0);
    QCOMPARE(Texts(), QStringList{kOpenQuestion});
    QVERIFY(waitingAtOpenPrompt);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(reports, 0);  // a closed dialog handles no more messages
  }

  // "中止" once the report has begun, before its save question reaches the
  // user: nothing is asked or saved, and the job ends as stopped.
  void stopWhenTheReportBegins() {
    Fixture fixture;
    fixture.Write("a.c", "int a;\n");
    QTemporaryDir out;
    CVelmoraDlg dialog;
    dialog.show();
    int reports = 0;
    dialog.m_reportObserver = [&](const CItemFileList&, bool) { ++reports; };
    CSaveFileDialog::SetNextPath(out.filePath("r.xlsx"));
    OnMessage press(dialog, WM_EXCEL_START, [&] { Button(dialog, 1)->click(); });
    StartJob(dialog, fixture.Path());
    QVERIFY(QTest::qWaitFor([&] { return press.m_fired && !dialog.Pipeline().IsRunning(); }, 60000));
    QVERIFY(WaitUntilIdle(dialog));
    QTest::qWait(20);
    QVERIFY(CSaveFileDialog::Log().empty());
    QVERIFY(!QFileInfo::exists(out.filePath("r.xlsx")));
    QVERIFY(Texts().isEmpty());
    QCOMPARE(reports, 0);
    QCOMPARE(dialog.StatusText(), kStopped);
  }

  // A cancelled save asks before the count is thrown away: "いいえ" (the
  // default) goes back to the save dialog, "はい" ends without a workbook
  // and says so on the status line.
  void cancelledSaveAsksBeforeDiscarding() {
    Fixture fixture;
    fixture.Write("a.c", "int a;\n");
    QTemporaryDir out;
    const QString workbook = out.filePath("r.xlsx");
    CVelmoraDlg dialog;
    for (const bool saveAfterAll : {false, true}) {
      CMessageBox::Reset();
      CSaveFileDialog::Reset();
      CSaveFileDialog::SetNextPath(std::nullopt);
      CMessageBox::SetNextAnswer(saveAfterAll ? QMessageBox::No : QMessageBox::Yes);
      if (saveAfterAll) {
        CSaveFileDialog::SetNextPath(workbook);
        CMessageBox::SetNextAnswer(QMessageBox::No);  // do not open it
      }
      StartJob(dialog, fixture.Path());
      QVERIFY(WaitUntilIdle(dialog));
      QCOMPARE(CSaveFileDialog::Log().size(), saveAfterAll ? size_t{2} : size_t{1});
      QCOMPARE(Texts().value(0), kDiscardQuestion);
      QCOMPARE(CMessageBox::PendingAnswers(), size_t{0});
      QCOMPARE(dialog.StatusText(), saveAfterAll ? QStringLiteral("保存しました (1 ファイル): ") + workbook
                                                 : QStringLiteral("保存しませんでした"));
      QCOMPARE(QFileInfo::exists(workbook), saveAfterAll);
    }
  }

 private:
  std::unique_ptr<GuiTestScope> m_scope;
};

QTEST_MAIN(TestJob)
#include "JobTest.moc"
