// The About box, the version record and its translation rule, the save
// dialog's filter, and the program's start-up and exit.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include "GuiTestSupport.h"
#include "engine/ExtInfo.h"
#include "ui/AboutDlg.h"
#include "ui/Prompts.h"
#include "ui/VelmoraApp.h"
#include "ui/VelmoraDlg.h"
#include "version/MyInfo.h"

namespace {

QString LabelText(CAboutDlg& about, int id) { return static_cast<QLabel*>(about.Control(id))->text(); }

// A record with two translations and only a Japanese string table.
constexpr VersionString kJapanese[] = {{u"ProductVersion", u"2.5"}, {u"LegalCopyright", u"(c) ja"}};
constexpr VersionStringTable kTables[] = {{u"041104B0", kJapanese}};
constexpr VersionTranslation kTwo[] = {{0x0411, 1200}, {0x0409, 1200}};
constexpr VersionRecord kTwoTranslations{0x00020005, 0, kTwo, kTables};

}  // namespace

class TestAbout : public QObject {
  Q_OBJECT

 private slots:
  void programVersionRecord() {
    const CMyInfo info;
    QCOMPARE((std::vector<uint32_t>{info.m_major, info.m_minor, info.m_build, info.m_revision}),
             (std::vector<uint32_t>{1, 0, 0, 0}));
    QCOMPARE(info.GetProductVersion(), std::u16string(u"1.0"));
    QCOMPARE(info.m_productName, std::u16string(u"Velmora"));
    QCOMPARE(info.m_internalName, std::u16string(u"velmora"));
    QCOMPARE(info.m_originalFilename, std::u16string(u"velmora"));
    QVERIFY(!info.m_companyName.empty());
    QVERIFY(!info.m_fileDescription.empty());
    QVERIFY(!info.GetLegalNotice().empty());
    // The one translation decides the table, whatever the user's language.
    QCOMPARE(CMyInfo(ProgramVersionRecord(), 0x0409).GetProductVersion(), std::u16string(u"1.0"));
    QCOMPARE(QueryVersionString(ProgramVersionRecord(), u"\\StringFileInfo\\041104B0\\productversion"),
             std::optional<std::u16string>(u"1.0"));
    QCOMPARE(QueryVersionString(ProgramVersionRecord(), u"\\StringFileInfo\\040904B0\\ProductVersion"),
             std::nullopt);
  }

  // More than one translation: the user's language with code page 1200.
  void translationRule() {
    const CMyInfo japanese(kTwoTranslations, 0x0411);
    QCOMPARE(japanese.GetProductVersion(), std::u16string(u"2.5"));
    QCOMPARE(japanese.GetLegalNotice(), std::u16string(u"(c) ja"));
    QCOMPARE(japanese.m_minor, 5u);
    const CMyInfo english(kTwoTranslations, 0x0409);  // no English table: all empty
    QVERIFY(english.GetProductVersion().empty());
    QVERIFY(english.GetLegalNotice().empty());
  }

  void languageIdFromLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("id");
    QTest::newRow("ja_JP.UTF-8") << "ja_JP.UTF-8" << 0x0411;
    QTest::newRow("ja") << "ja" << 0x0411;
    QTest::newRow("en_US") << "en_US" << 0x0409;
    QTest::newRow("en_GB.UTF-8") << "en_GB.UTF-8" << 0x0809;
    QTest::newRow("de_DE@euro") << "de_DE@euro" << 0x0407;
    QTest::newRow("C") << "C" << 0x0409;
    QTest::newRow("POSIX") << "POSIX" << 0x0409;
  }
  void languageIdFromLocale() {
    QFETCH(QString, locale);
    QFETCH(int, id);
    QCOMPARE(int(LangIdFromLocaleName(locale.toStdString())), id);
  }

  void aboutTexts() {
    CMyInfo info;
    g_pMyInfo = &info;
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QStringLiteral("バージョン情報 Velmora"));
    QCOMPARE(LabelText(about, 1009), QStringLiteral("Velmora Version 1.0"));
    QCOMPARE(LabelText(about, 1011), QString::fromStdU16String(info.GetLegalNotice()));
    const QString link = LabelText(about, 1010);
    QTextDocument doc;
    doc.setHtml(link);
    QCOMPARE(doc.toPlainText(), QStringLiteral("ホームページ https://orrinwald.example/velmora"));
    QVERIFY(link.contains(QStringLiteral("href=\"https://orrinwald.example/velmora\"")));
    QVERIFY(about.Control(1)->hasFocus() || about.Control(1)->focusPolicy() != Qt::NoFocus);
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    // A click on the link opens its address, once, with nothing else.
    OpenRecorder opened;
    emit static_cast<QLabel*>(about.Control(1010))->linkActivated(
        QStringLiteral("https://orrinwald.example/velmora"));
    QCOMPARE(opened.m_requests.size(), size_t{1});
    QCOMPARE(opened.m_requests[0].file, std::string("https://orrinwald.example/velmora"));
    QVERIFY(opened.m_requests[0].parameters.empty());
    QVERIFY(opened.m_requests[0].directory.empty());
    g_pMyInfo = nullptr;
  }

  void aboutWithoutProductVersion() {
    CMyInfo empty(VersionRecord{});
    g_pMyInfo = &empty;
    CAboutDlg about;
    QCOMPARE(LabelText(about, 1009), QStringLiteral("Velmora Version "));
    QVERIFY(LabelText(about, 1011).isEmpty());
    g_pMyInfo = nullptr;
  }

  void saveDialogFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("xlsx") << "Excel(*.xlsx)|*.xlsx||" << QStringList{"Excel(*.xlsx)"};
    QTest::newRow("name without pattern") << "Workbook|*.xls||" << QStringList{"Workbook (*.xls)"};
    QTest::newRow("two patterns") << "Text|*.txt;*.log||" << QStringList{"Text (*.txt *.log)"};
  }
  void saveDialogFilter() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(CSaveFileDialog::NameFilters(filter), expected);
  }

  // Start-up reads the version record before the dialog and frees it after
  // it; the first run opens with the languages ticked at start and an empty
  // field, the next one as the first was left (settings in a folder of the
  // test's own).
  void startUpAndExit() {
    const GuiTestScope scope;
    for (int run = 0; run < 2; ++run) {
      bool sawDialog = false;
      QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CVelmoraDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        sawDialog = g_pMyInfo != nullptr && dialog->LanguageBoxes().size() == Languages().size();
        for (int id = run == 0 ? 1003 : 1004; id <= 1008; ++id) {
          sawDialog = sawDialog && static_cast<QCheckBox*>(dialog->Control(id))->isChecked();
        }
        const std::vector<QCheckBox*>& boxes = dialog->LanguageBoxes();
        for (size_t i = 0; i < boxes.size(); ++i) {
          // The first box was unticked in the first run and remembered.
          const bool ticked = Languages()[i].m_tickedAtStart && !(run == 1 && i == 0);
          sawDialog = sawDialog && boxes[i]->isChecked() == ticked;
        }
        sawDialog = sawDialog && static_cast<QLineEdit*>(dialog->Control(1000))->text().isEmpty();
        if (run == 0) static_cast<QCheckBox*>(dialog->Control(1003))->click();
        dialog->reject();
      });
      CVelmoraApp app;
      QCOMPARE(app.InitInstance(), 0);
      QVERIFY(sawDialog);
      QCOMPARE(app.ExitInstance(), 0);
      QVERIFY(g_pMyInfo == nullptr);
    }
  }
};

QTEST_MAIN(TestAbout)
#include "AboutTest.moc"
