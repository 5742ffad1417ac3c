// The user's languages in the desktop program: a good definitions file adds
// a box under "対象" whose files are counted by its rules; a file with a
// fault is named in a warning box and nothing of it is used.
//
// The registry is built once per process, so the slots run in order: the
// good file first (its languages go into the registry), then the bad one
// (the registry, built by then, holds nothing of it).
#include <QCheckBox>
#include <QDir>
#include <QTest>

#include "GuiTestSupport.h"
#include "engine/ExtInfo.h"
#include "engine/LanguageDefinitions.h"
#include "ui/Prompts.h"
#include "ui/VelmoraApp.h"
#include "ui/VelmoraDlg.h"

namespace {

QCheckBox* BoxOf(const CVelmoraDlg& dialog, const QString& key) {
  for (QCheckBox* box : dialog.LanguageBoxes()) {
    if (box->property("languageKey").toString() == key) return box;
  }
  return nullptr;
}

// Counts `folder` (without subfolders, so that nobody is asked) with only the language `key` ticked; returns the files
// reported, each as "name effective-lines comment-lines" (or "name -" when
// it was not counted).
QStringList CountWith(const QString& folder, const QString& key) {
  CSaveFileDialog::SetNextPath(std::nullopt);    // nothing saved
  CMessageBox::SetNextAnswer(QMessageBox::Yes);  // and the count discarded
  CVelmoraDlg dialog;
  QCheckBox* chosen = key.isEmpty() ? nullptr : BoxOf(dialog, key);
  if (!key.isEmpty() && chosen == nullptr) return {QStringLiteral("no box for ") + key};
  for (QCheckBox* box : dialog.LanguageBoxes()) box->setChecked(chosen == nullptr || box == chosen);
  QStringList reported;
  dialog.m_reportObserver = [&](const CItemFileList& files, bool) {
    for (const auto& file : files) {
      const QString name = QString::fromStdU16String(file->Path()).mid(folder.size() + 1);
      reported << (file->m_isCounted ? QStringLiteral("%1 %2 %3")
                                           .arg(name)
                                           .arg(file->m_counts.effectiveLines)
                                           .arg(file->m_counts.commentLines)
                                     : name + QStringLiteral(" -"));
    }
  };
  StartJob(dialog, folder);
  if (!WaitUntilIdle(dialog)) return {QStringLiteral("timed out")};
  return reported;
}

class TestUserLanguages : public QObject {
  Q_OBJECT

 private slots:
  void init() { m_scope = std::make_unique<GuiTestScope>(); }
  void cleanup() { m_scope.reset(); }

  // `--languages FILE` in either spelling names the file; without it, the
  // file in the user's configuration folder, when it exists.
  void fileNamedByTheCommandLine() {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString app = QStringLiteral("velmora");
    QCOMPARE(UserLanguagesFile({app, "--languages", "a.toml"}), std::string("a.toml"));
    QCOMPARE(UserLanguagesFile({app, "--languages=b.toml"}), std::string("b.toml"));
    QCOMPARE(UserLanguagesFile({app}), std::string());
    QVERIFY(QDir(config.path()).mkpath("velmora"));
    QFile file(config.filePath("velmora/languages.toml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(UserLanguagesFile({app}), UserLanguagesPath());
    qunsetenv("XDG_CONFIG_HOME");
  }

  void goodFileAddsACountableLanguage() {
    Fixture fixture;
    const QString definitions = fixture.Write("defs/pascal.toml",
                                              "[[language]]\n"
                                              "key = \"pas\"\n"
                                              "name = \"Pascal\"\n"
                                              "extensions = [\"pas\"]\n"
                                              "line_comments = [\"//\"]\n"
                                              "block_comments = [{ begin = \"(*\", end = \"*)\", nested = true }]\n"
                                              "strings = [{ open = \"'\", doubled = true }]\n");
    QVERIFY(UseUserLanguagesFile(QFile::encodeName(definitions).toStdString()));
    QVERIFY(CMessageBox::Log().empty());
    {
      CVelmoraDlg dialog;
      QCheckBox* box = BoxOf(dialog, QStringLiteral("pas"));
      QVERIFY(box != nullptr);
      QCOMPARE(box->text(), QStringLiteral("Pascal [.pas]"));
    }
    fixture.Write("src/hello.pas",
                  "program Hello;\n"
                  "(* (* nested *) still a comment *)\n"
                  "begin WriteLn('It''s (* no comment'); end. // done\n"
                  "\n");
    fixture.Write("src/a.c", "int a;\n");
    QCOMPARE(CountWith(fixture.Path() + "/src", QStringLiteral("pas")), QStringList{"hello.pas 2 1"});
  }

  // Refused whole: the box names the file, the line and column and what is
  // wrong, and no language of it is listed or counted.
  void badFileIsNamedAndLeftOut() {
    Fixture fixture;
    const QString definitions = fixture.Write("defs/bad.toml",
                                              "[[language]]\n"
                                              "key = \"bad\"\n"
                                              "name = \"Bad\"\n"
                                              "extensions = [\"bad\"]\n"
                                              "colour = \"red\"\n");
    CMessageBox::SetNextAnswer(QMessageBox::Ok);
    QVERIFY(!UseUserLanguagesFile(QFile::encodeName(definitions).toStdString()));
    QCOMPARE(CMessageBox::Log().size(), size_t{1});
    const CMessageBox::Shown& shown = CMessageBox::Log().front();
    QCOMPARE(shown.icon, QMessageBox::Warning);
    QCOMPARE(shown.caption, QStringLiteral("Velmora"));
    QVERIFY2(shown.text.contains(QStringLiteral("ファイル: ") + definitions), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(QStringLiteral("行: 5　列: 1")), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(QStringLiteral("理由: unknown key 'colour' in a language")), qPrintable(shown.text));
    QCOMPARE(CMessageBox::PendingAnswers(), size_t{0});

    for (const CExtInfo& info : Languages()) QVERIFY(info.m_key != u"bad");
    fixture.Write("src/x.bad", "bad\n");
    fixture.Write("src/a.c", "int a;\n");
    // Every box ticked: the .bad file is still no source of any language.
    QCOMPARE(CountWith(fixture.Path() + "/src", QString()), QStringList{"a.c 1 0"});

    // A file that cannot be read has no place to name, only its path.
    CMessageBox::Reset();
    CMessageBox::SetNextAnswer(QMessageBox::Ok);
    QVERIFY(!UseUserLanguagesFile(QFile::encodeName(fixture.Path() + "/missing.toml").toStdString()));
    QCOMPARE(CMessageBox::Log().size(), size_t{1});
    QVERIFY(CMessageBox::Log().front().text.contains(fixture.Path() + "/missing.toml"));
    QVERIFY(!CMessageBox::Log().front().text.contains(QStringLiteral("行:")));
  }

 private:
  std::unique_ptr<GuiTestScope> m_scope;
};

}  // namespace

QTEST_MAIN(TestUserLanguages)
#include "LanguagesTest.moc"
