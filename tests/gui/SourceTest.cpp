// Jobs through the main dialog whose sides are archives or revisions of a
// git repository, and the message that names a side that cannot be had
// before anything is asked. The archives and the repository are made by the
// tests (Python's zipfile and tarfile, the git command).
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "ui/Prompts.h"
#include "ui/VelmoraDlg.h"

namespace {

const QString kSubfolderQuestion = QStringLiteral("サブフォルダーも対象にしますか？");

QStringList Texts() {
  QStringList texts;
  for (const CMessageBox::Shown& shown : CMessageBox::Log()) texts << shown.text;
  return texts;
}

// Runs a shell command in `folder`; false (with its output as a warning)
// when it fails.
bool Shell(const QString& folder, const QString& command) {
  QProcess run;
  run.setWorkingDirectory(folder);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
  if (run.waitForFinished(60000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0) {
    return true;
  }
  qWarning("%s\n%s", qPrintable(command), run.readAll().constData());
  return false;
}

// Two versions of a small tree, as folders, as archives and as the tagged
// revisions v1 (old) and v2 (new) of a repository whose work tree holds v2
// and one more file; and two files that are no archives.
class Deliveries {
 public:
  Deliveries() {
    m_fixture.Write("old/a.c", "int a;\n");
    m_fixture.Write("old/sub/b.c", "int b;\n");
    m_fixture.Write("new/a.c", "int a;\nint a2;\n");
    m_fixture.Write("new/c.c", "int c;\n");
    m_fixture.Write("new/sub/b.c", "int b;\n");
    m_fixture.Write("bad.zip", "not an archive\n");
    m_fixture.Write("empty.zip", "");
    m_ready =
        Shell(Path(), QStringLiteral(
                          "/usr/bin/python3 -c \"\n"
                          "import os, tarfile, zipfile\n"
                          "with zipfile.ZipFile('new.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                          "    for base, dirs, files in os.walk('new'):\n"
                          "        for f in files:\n"
                          "            p = os.path.join(base, f)\n"
                          "            z.write(p, os.path.relpath(p, 'new'))\n"
                          "with tarfile.open('old.tar.gz', 'w:gz') as t:\n"
                          "    t.add('old', arcname='.')\n"
                          "\"")) &&
        Shell(Path(), QStringLiteral(
                          "export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t "
                          "GIT_COMMITTER_EMAIL=t@t && mkdir repo && cd repo && git init -q && "
                          "cp -R ../old/. . && git add -A && git commit -qm v1 && git tag v1 && "
                          "rm -r a.c sub && cp -R ../new/. . && git add -A && git commit -qm v2 && "
                          "git tag v2 && printf 'int d;\\n' > d.c && mkdir later && "
                          "printf 'int l;\\n' > later/l.c"));
  }
  bool Ready() const { return m_ready; }
  QString Path() const { return m_fixture.Path(); }
  // `text` with "~" standing for the fixture's folder.
  QString Expand(const QString& text) const {
    QString expanded = text;
    return expanded.replace(u'~', Path());
  }

 private:
  Fixture m_fixture;
  bool m_ready = false;
};

QLineEdit* Field(CVelmoraDlg& d, int id) { return static_cast<QLineEdit*>(d.Control(id)); }

// Fills the four fields (folder, its revision, comparison folder, its
// revision) and presses the action button.
void Start(CVelmoraDlg& dialog, const QStringList& fields) {
  StartJob(dialog, fields.value(0), fields.value(2), fields.value(1), fields.value(3));
}

}  // namespace

class TestSources : public QObject {
  Q_OBJECT

 private slots:
  void init() { m_scope = std::make_unique<GuiTestScope>(); }
  void cleanup() { m_scope.reset(); }

  // Either field takes an archive, and either side a revision: a count lists
  // the files where they live ("new.zip:/a.c", "v1:/a.c"), a comparison
  // pairs them by their paths below the two roots, whatever each side is.
  void archivesAndRevisions_data() {
    QTest::addColumn<QStringList>("fields");  // folder, revision, comparison folder, revision
    QTest::addColumn<QStringList>("expected");  // a count's paths ("~": the fixture) or statuses
    const QStringList changes = {"a.c → 変更", "c.c → 追加", "sub/b.c → 同一"};
    QTest::newRow("zip counted") << QStringList{"~/new.zip"}
                                 << QStringList{"~/new.zip:/a.c", "~/new.zip:/c.c", "~/new.zip:/sub/b.c"};
    QTest::newRow("revision counted") << QStringList{"~/repo", "v1"}
                                      << QStringList{"v1:/a.c", "v1:/sub/b.c"};
    QTest::newRow("folder against tar.gz") << QStringList{"~/new", "", "~/old.tar.gz"} << changes;
    QTest::newRow("zip against tar.gz") << QStringList{"~/new.zip", "", "~/old.tar.gz"} << changes;
    QTest::newRow("tar.gz against zip, the other way round")
        << QStringList{"~/old.tar.gz", "", "~/new.zip"}
        << QStringList{"a.c → 変更", "c.c → 削除", "sub/b.c → 同一"};
    QTest::newRow("revision pair, one folder") << QStringList{"~/repo", "v2", "", "v1"} << changes;
    QTest::newRow("revision pair, both folders typed")
        << QStringList{"~/repo", "v2", "~/repo", " v1 "} << changes;
    QTest::newRow("revision against the files on disk")
        << QStringList{"~/repo", "", "", "v1"} << (changes + QStringList{"d.c → 追加", "later/l.c → 追加"});
    QTest::newRow("revision against a zip") << QStringList{"~/new.zip", "", "~/repo", "v1"} << changes;
  }
  void archivesAndRevisions() {
    QFETCH(QStringList, fields);
    QFETCH(QStringList, expected);
    const Deliveries deliveries;
    QVERIFY(deliveries.Ready());
    for (QString& field : fields) field = deliveries.Expand(field);
    for (QString& line : expected) line = deliveries.Expand(line);
    std::sort(expected.begin(), expected.end());

    CMessageBox::SetNextAnswer(QMessageBox::Yes);  // subfolders
    CSaveFileDialog::SetNextPath(std::nullopt);
    CVelmoraDlg dialog;
    QStringList reported;
    dialog.m_reportObserver = [&](const CItemFileList& files, bool) {
      for (const QString& path : Paths(files)) reported << path;
    };
    dialog.m_diffReportObserver = [&](const CDiffFileList& entries, const CItemFileList&, bool) {
      reported = Statuses(entries);
    };
    Start(dialog, fields);
    QVERIFY(WaitUntilIdle(dialog));
    std::sort(reported.begin(), reported.end());
    QCOMPARE(reported, expected);
    // The cancelled save's question follows, answered by nobody: no workbook.
    QCOMPARE(Texts().value(0), kSubfolderQuestion);
    QCOMPARE(Texts().size(), 2);
    QCOMPARE(CSaveFileDialog::Log().size(), size_t{1});
  }

  // A side that cannot be had is named, each on its line, in a warning
  // before anything is asked; no job starts and the fields stay usable.
  void sideThatCannotBeHadIsNamed_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message");  // "~": the fixture
    QTest::newRow("missing folder") << QStringList{"~/missing"} << "フォルダーがありません: ~/missing";
    QTest::newRow("missing comparison folder")
        << QStringList{"~/new", "", "~/missing"} << "フォルダーがありません: ~/missing";
    QTest::newRow("both missing") << QStringList{"~/gone", "", "~/missing"}
                                  << "フォルダーがありません: ~/gone\nフォルダーがありません: ~/missing";
    QTest::newRow("not an archive") << QStringList{"~/bad.zip"}
                                    << "フォルダーでも読めるアーカイブでもありません: ~/bad.zip";
    QTest::newRow("empty file as the comparison")
        << QStringList{"~/new", "", "~/empty.zip"}
        << "フォルダーでも読めるアーカイブでもありません: ~/empty.zip";
    QTest::newRow("unknown revision") << QStringList{"~/repo", "nope"} << "リビジョンがありません: nope";
    QTest::newRow("unknown comparison revision")
        << QStringList{"~/repo", "v2", "", "v9"} << "リビジョンがありません: v9";
    QTest::newRow("revision naming a file")
        << QStringList{"~/repo", "v1:a.c"} << "コミットを指していないリビジョンです: v1:a.c";
    QTest::newRow("folder in no repository")
        << QStringList{"~/new", "v1"} << "Git リポジトリの中にないフォルダーです: ~/new";
    QTest::newRow("folder the revision lacks")
        << QStringList{"~/repo/later", "v2"} << "リビジョン v2 にはこのフォルダーがありません: ~/repo/later";
    QTest::newRow("revision of an archive")
        << QStringList{"~/new.zip", "v1"} << "フォルダーではありません: ~/new.zip";
    QTest::newRow("missing folder with a revision")
        << QStringList{"~/missing", "v1"} << "フォルダーがありません: ~/missing";
  }
  void sideThatCannotBeHadIsNamed() {
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    const Deliveries deliveries;
    QVERIFY(deliveries.Ready());
    for (QString& field : fields) field = deliveries.Expand(field);
    ExpectNamed(fields, deliveries.Expand(message));
  }

  // The same for what the user may not read: a folder, and an archive.
  void unreadableSideIsNamed() {
    if (RerunAsNobody()) return;
    Fixture fixture;
    const QString locked = fixture.Mkdir(QStringLiteral("locked"));
    const QString archive = fixture.Write(QStringLiteral("locked.zip"), "PK\x05\x06" + QByteArray(18, '\0'));
    QVERIFY(QFile::setPermissions(locked, {}));
    QVERIFY(QFile::setPermissions(archive, {}));
    ExpectNamed({locked}, "アクセス権がありません: " + locked);
    CMessageBox::Reset();
    ExpectNamed({fixture.Path(), "", archive}, "アクセス権がありません: " + archive);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // A side that goes missing once the job has started (here while the
  // subfolder question is up) is still named, not taken for an empty one.
  void sideGoneAfterTheStartIsNamed() {
    Fixture fixture;
    fixture.Write("new/sub/a.c", "int a;\n");
    fixture.Write("old/a.c", "int a;\n");
    const QString old = fixture.Path() + "/old";
    CMessageBox::SetNextAnswer([&] {
      QDir(old).removeRecursively();
      return QMessageBox::Yes;
    });
    CMessageBox::SetNextAnswer(QMessageBox::Ok);
    CVelmoraDlg dialog;
    Start(dialog, {fixture.Path() + "/new", "", old});
    QVERIFY(WaitUntilIdle(dialog));
    QCOMPARE(Texts(), (QStringList{kSubfolderQuestion, "フォルダーがありません: " + old}));
    QCOMPARE(CMessageBox::Log().back().icon, QMessageBox::Warning);
    QVERIFY(CSaveFileDialog::Log().empty());
  }

  // A zip whose entries' data overlap (a zip bomb's trick) passes the quick
  // look before the job, which reads headers only; the listing refuses it,
  // and the dialog names it with the reason instead of counting anything.
  void overlappingZipIsRefusedByName() {
    Fixture fixture;
    QVERIFY(Shell(fixture.Path(), QStringLiteral(
                                      "/usr/bin/python3 -c \"\n"
                                      "import io, struct, zipfile\n"
                                      "buf = io.BytesIO()\n"
                                      "with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                      "    z.writestr('a.c', 'int a;\\n' * 100)\n"
                                      "    z.writestr('b.c', 'int b;\\n' * 50)\n"
                                      "data = bytearray(buf.getvalue())\n"
                                      "cd = data.find(b'PK\\x01\\x02'); cd2 = data.find(b'PK\\x01\\x02', cd + 4)\n"
                                      "struct.pack_into('<I', data, cd2 + 42, 0)\n"
                                      "open('shared.zip', 'wb').write(data)\n"
                                      "\"")));
    const QString zip = fixture.Path() + "/shared.zip";
    CMessageBox::SetNextAnswer(QMessageBox::Ok);
    CVelmoraDlg dialog;
    Start(dialog, {zip});
    QVERIFY(WaitUntilIdle(dialog));
    QCOMPARE(Texts(), QStringList{"項目のデータが重なり合うアーカイブです (読みません): " + zip});
    QVERIFY(CSaveFileDialog::Log().empty());
  }

  // Nothing found says whether subfolders were left out.
  void notFoundSaysSubfoldersWereNotSearched_data() {
    QTest::addColumn<bool>("comparison");
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QString>("message");
    const QString notFound = QStringLiteral("対象ファイルが見つかりませんでした。");
    QTest::newRow("count, subfolders no")
        << false << false << notFound + QStringLiteral("\nサブフォルダーは検索していません。");
    QTest::newRow("comparison, subfolders no")
        << true << false << notFound + QStringLiteral("\nサブフォルダーは検索していません。");
    QTest::newRow("count, subfolders yes") << false << true << notFound;
  }
  void notFoundSaysSubfoldersWereNotSearched() {
    QFETCH(bool, comparison);
    QFETCH(bool, subfolders);
    QFETCH(QString, message);
    Fixture fixture;
    fixture.Write("new/readme.txt", "not a source\n");
    fixture.Write("new/sub/notes.txt", "not a source\n");
    fixture.Write("old/sub/a.c", "int a;\n");
    CMessageBox::SetNextAnswer(subfolders ? QMessageBox::Yes : QMessageBox::No);
    CMessageBox::SetNextAnswer(QMessageBox::Ok);
    CVelmoraDlg dialog;
    Start(dialog, {fixture.Path() + "/new", "", comparison ? fixture.Path() + "/old" : QString()});
    QVERIFY(WaitUntilIdle(dialog));
    QCOMPARE(Texts(), (QStringList{kSubfolderQuestion, message}));
    QVERIFY(CSaveFileDialog::Log().empty());
  }

 private:
  // Starts a job of `fields` and checks that only `message` came up, as a
  // warning, and that nothing ran.
  void ExpectNamed(const QStringList& fields, const QString& message) {
    CMessageBox::SetNextAnswer(QMessageBox::Ok);
    CVelmoraDlg dialog;
    Start(dialog, fields);
    QVERIFY(!dialog.Pipeline().IsRunning());
    QCOMPARE(dialog.Pipeline().GetStage(), CJobPipeline::Stage::Idle);
    QCOMPARE(Texts(), QStringList{message});
    QCOMPARE(CMessageBox::Log().front().icon, QMessageBox::Warning);
    QVERIFY(CSaveFileDialog::Log().empty());
    QVERIFY(dialog.StatusText().isEmpty());
    QVERIFY(Field(dialog, 1000)->isEnabled());
    QCOMPARE(static_cast<QPushButton*>(dialog.Control(1))->text(), QStringLiteral("カウント&&Excel保存"));
  }

  std::unique_ptr<GuiTestScope> m_scope;
};

QTEST_MAIN(TestSources)
#include "SourceTest.moc"
