// The main dialog on its own: its layout, the enabling rules, the language
// boxes, Enter, the folder browser, the context menu, the status line and the
// wait that keeps prompts answerable.
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "GuiTestSupport.h"
#include "engine/ExtInfo.h"
#include "ui/AboutDlg.h"
#include "ui/BrowseFolderDialog.h"
#include "ui/CheckColumns.h"
#include "ui/DialogUnits.h"
#include "ui/Prompts.h"
#include "ui/VelmoraDlg.h"
#include "version/MyInfo.h"

namespace {

QLineEdit* Field(CVelmoraDlg& d, int id = 1000) { return static_cast<QLineEdit*>(d.Control(id)); }
QPushButton* Button(CVelmoraDlg& d, int id) { return static_cast<QPushButton*>(d.Control(id)); }
QCheckBox* Box(CVelmoraDlg& d, int id) { return static_cast<QCheckBox*>(d.Control(id)); }

const QString kStart = QStringLiteral("カウント&&Excel保存");

// `count` languages with captions as long as real ones get, for a registry
// grown far past today's.
std::vector<CExtInfo> ManyLanguages(int count) {
  static const char16_t* const kNames[] = {u"JavaScript", u"TypeScript", u"Python", u"シェルスクリプト",
                                           u"Objective-C", u"PowerShell", u"COBOL", u"Fortran"};
  static const char16_t* const kExtensions[] = {u"js", u"mjs", u"cjs", u"jsx"};
  std::vector<CExtInfo> languages;
  for (int i = 0; i < count; ++i) {
    CExtInfo language;
    language.m_key = u"l" + QString::number(i).toStdU16String();
    language.m_name = kNames[i % std::size(kNames)];
    for (int k = 0; k <= i % 4; ++k) language.m_extensions.push_back(kExtensions[k] + language.m_key);
    language.m_lineComment = u"//";
    languages.push_back(std::move(language));
  }
  return languages;
}
const QString kStop = QStringLiteral("中止");

// Points HOME and XDG_CONFIG_HOME at `home` and the working directory at
// `cwd` for its lifetime.
class HomeScope {
 public:
  HomeScope(const QString& home, const QString& cwd)
      : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME")), m_cwd(QDir::currentPath()) {
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    QDir::setCurrent(cwd);
  }
  ~HomeScope() {
    qputenv("HOME", m_home);
    if (m_config.isNull()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", m_config);
    }
    QDir::setCurrent(m_cwd);
  }
  HomeScope(const HomeScope&) = delete;
  HomeScope& operator=(const HomeScope&) = delete;

 private:
  QByteArray m_home;
  QByteArray m_config;
  QString m_cwd;
};

}  // namespace

// Clicks a language box on its check mark: a box as wide as its column is
// clicked only on its mark and caption, not on the room beside them.
void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2)); }

class TestVelmoraDlg : public QObject {
  Q_OBJECT

 private slots:
  void init() { m_scope = std::make_unique<GuiTestScope>(); }
  void cleanup() {
    SetDialogFontPointSize(9);
    m_scope.reset();
  }

  void openState() {
    CVelmoraDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Velmora"));
    for (int id = 1003; id <= 1008; ++id) QVERIFY(Box(dialog, id)->isChecked());
    // The six are ticked, the languages after them are there to tick.
    const std::vector<QCheckBox*>& boxes = dialog.LanguageBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
      QCOMPARE(boxes[i]->isChecked(), Languages()[i].m_tickedAtStart);
    }
    QVERIFY(Field(dialog)->text().isEmpty());
    QVERIFY(Field(dialog, 1009)->text().isEmpty());
    QCOMPARE(Button(dialog, 1)->text(), kStart);
    QVERIFY(!Button(dialog, 1)->isEnabled());
    QVERIFY(Button(dialog, 2)->isEnabled());
    QCOMPARE(dialog.focusWidget(), Field(dialog));
    QVERIFY(dialog.StatusText().isEmpty());
    // A fixed size with a minimise box and no maximise box.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Tab order as laid out, walked with the Tab key from the folder field:
    // field, "...", revision, comparison field, its "...", its revision, the
    // language boxes, the exclusion patterns, the generated-code box, then
    // the comparison's boxes left to right (hide unchanged files, details),
    // action, close. A comparison is asked for, so that its boxes take Tab.
    std::vector<int> expected = {1000, 1001, 1100, 1009, 1010, 1101};
    for (const QCheckBox* box : dialog.LanguageBoxes()) expected.push_back(box->property("dlgId").toInt());
    const std::vector<int> last = {1103, 1104, 1106, 1105, 1, 2};
    expected.insert(expected.end(), last.begin(), last.end());
    Field(dialog, 1009)->setText(QStringLiteral("old"));
    QTest::keyClicks(Field(dialog), QStringLiteral("src"));  // the action button takes Tab once enabled
    QCOMPARE(QApplication::focusWidget(), Field(dialog));
    std::vector<int> walked{1000};
    while (walked.size() < expected.size() + 20 && walked.back() != 2) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY(QApplication::focusWidget() != nullptr);
      walked.push_back(QApplication::focusWidget()->property("dlgId").toInt());  // 0: no id
    }
    QCOMPARE(walked, expected);
  }

  // Every caption fits its control with room to spare before the next
  // control on its line, and no two controls overlap: the language boxes sit
  // inside the group box, which is the only control that holds others. The
  // status line is a whole line of text high and ends above the group box's
  // title "対象". All of it at the dialog's own size and at larger ones, where
  // the text grows and the style's check marks and frames do not; and with
  // the registry's languages or with 25 of them, which scroll in the group
  // without making the dialog any larger.
  void layoutKeepsControlsApart_data() {
    QTest::addColumn<qreal>("points");
    QTest::addColumn<int>("languages");  // 0: the registry's
    for (const int languages : {0, 25}) {
      const QString suffix = languages == 0 ? QString() : QStringLiteral(", %1 languages").arg(languages);
      QTest::newRow(qPrintable("9 pt" + suffix)) << qreal(9) << languages;
      QTest::newRow(qPrintable("12 pt" + suffix)) << qreal(12) << languages;
      QTest::newRow(qPrintable("13.5 pt (1.5x)" + suffix)) << qreal(13.5) << languages;
    }
  }
  void layoutKeepsControlsApart() {
    QFETCH(qreal, points);
    QFETCH(int, languages);
    SetDialogFontPointSize(points);
    CVelmoraDlg dialog(nullptr, languages == 0 ? Languages() : ManyLanguages(languages));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.font().pointSizeF(), points);
    const DialogBaseUnits base = GetDialogBaseUnits(dialog.font());
    const int gap = DluToPixels(QSize(2, 0), base).width();
    auto* group = dialog.findChild<QGroupBox*>();
    QVERIFY(group != nullptr);
    QList<QWidget*> controls = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    controls.removeAll(group);
    auto name = [](const QWidget* w) { return qPrintable(w->objectName()); };
    for (const QWidget* control : controls) {
      const QRect r = control->geometry();
      QVERIFY2(dialog.rect().contains(r), name(control));
      const bool captioned = qobject_cast<const QCheckBox*>(control) != nullptr ||
                             qobject_cast<const QLabel*>(control) != nullptr;
      if (captioned) QVERIFY2(control->sizeHint().width() <= r.width(), name(control));
      if (control->property("languageKey").isValid()) {
        QVERIFY2(group->geometry().contains(r), name(control));
      } else {
        QVERIFY2(!group->geometry().intersects(r), name(control));
      }
      for (const QWidget* other : controls) {
        if (other == control) continue;
        const QRect o = other->geometry();
        QVERIFY2(!r.intersects(o), qPrintable(control->objectName() + " / " + other->objectName()));
        // A caption ends well before the next control to its right.
        if (captioned && o.left() >= r.left() && o.top() <= r.bottom() && o.bottom() >= r.top()) {
          QVERIFY2(r.left() + control->sizeHint().width() + gap <= o.left(),
                   qPrintable(control->objectName() + " / " + other->objectName()));
        }
      }
    }
    auto* status = static_cast<QLabel*>(dialog.Control(1002));
    QVERIFY(status->height() >= status->fontMetrics().height());
    // A job's end text (Japanese, drawn from whichever font has the glyphs)
    // fits the line's height: nothing of it reaches the group's title.
    dialog.SetStatusText(u"保存しました (12 ファイル): /home/user/プロジェクト/src_20261216.xlsx");
    QTest::qWait(60);  // the status line is redrawn at most every 50 ms
    QVERIFY2(status->sizeHint().height() <= status->height(),
             qPrintable(QStringLiteral("%1 > %2").arg(status->sizeHint().height()).arg(status->height())));
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect title = group->style()
                            ->subControlRect(QStyle::CC_GroupBox, &option,
                                             QStyle::SC_GroupBoxLabel, group)
                            .translated(group->pos());
    QVERIFY(!title.isEmpty());
    QVERIFY2(status->geometry().bottom() < title.top(),
             qPrintable(QStringLiteral("status line ends at %1, 対象 begins at %2")
                            .arg(status->geometry().bottom())
                            .arg(title.top())));

    // The language list lies in the group below its title; each box shows
    // its whole caption within the list's width, and no two boxes overlap.
    // Past the rows the group shows, the list scrolls: the dialog keeps the
    // size it has with the registry's languages.
    const CCheckColumns* list = dialog.LanguageList();
    const QRect listRect(list->mapTo(&dialog, QPoint(0, 0)), list->size());
    QVERIFY(group->geometry().contains(listRect));
    QVERIFY(listRect.top() > title.bottom());
    const int width = list->viewport()->width();
    const std::vector<QCheckBox*>& boxes = dialog.LanguageBoxes();
    QCOMPARE(int(boxes.size()), languages == 0 ? int(Languages().size()) : languages);
    for (const QCheckBox* box : boxes) {
      QVERIFY2(box->sizeHint().width() <= box->width(), name(box));
      QVERIFY2(box->geometry().left() >= 0 && box->geometry().right() < width, name(box));
      QVERIFY2(box->height() >= box->sizeHint().height(), name(box));
      for (const QCheckBox* other : boxes) {
        QVERIFY2(other == box || !box->geometry().intersects(other->geometry()),
                 qPrintable(box->objectName() + " / " + other->objectName()));
      }
    }
    const bool scrolls = list->widget()->height() > list->viewport()->height();
    QCOMPARE(list->verticalScrollBar()->isVisible(), scrolls);
    if (languages != 0) {
      QVERIFY(scrolls);
      // Four whole rows show before any scrolling.
      QVERIFY(boxes[size_t(3 * list->Columns())]->geometry().bottom() < list->viewport()->height());
      CVelmoraDlg registry;
      QCOMPARE(dialog.size(), registry.size());
    }
  }

  // A box reached with the Tab key is scrolled into sight.
  void tabScrollsTheLanguageList() {
    CVelmoraDlg dialog(nullptr, ManyLanguages(25));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const CCheckColumns* list = dialog.LanguageList();
    QCheckBox* last = dialog.LanguageBoxes().back();
    const auto shown = [&](const QWidget* box) {
      return list->viewport()->rect().contains(QRect(box->mapTo(list->viewport(), QPoint(0, 0)), box->size()));
    };
    QVERIFY(!shown(last));
    Field(dialog, 1101)->setFocus();
    for (size_t i = 0; i < dialog.LanguageBoxes().size(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), last);
    QVERIFY(shown(last));
  }

  // `left` is how many of the last language boxes stay ticked (-1: all).
  void enablingRule_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty field") << QString() << -1 << false;
    QTest::newRow("spaces and tabs only") << QStringLiteral("  \t ") << -1 << false;
    QTest::newRow("one character") << QStringLiteral("x") << -1 << true;
    QTest::newRow("spaces around a folder") << QStringLiteral("  /tmp  ") << -1 << true;
    QTest::newRow("all boxes unticked")
        << QStringLiteral("/tmp") << 0 << false;
    QTest::newRow("only the last box ticked")
        << QStringLiteral("/tmp") << 1 << true;
  }
  void enablingRule() {
    QFETCH(QString, folder);
    QFETCH(int, left);
    QFETCH(bool, enabled);
    CVelmoraDlg dialog;
    Field(dialog)->setText(folder);
    const std::vector<QCheckBox*>& boxes = dialog.LanguageBoxes();
    // Leaves the last `left` boxes ticked and the others not.
    const size_t untick = left < 0 ? 0 : boxes.size() - static_cast<size_t>(left);
    for (size_t i = 0; left >= 0 && i < boxes.size(); ++i) {
      if (boxes[i]->isChecked() != (i >= untick)) ClickBox(boxes[i]);
    }
    QCOMPARE(Button(dialog, 1)->isEnabled(), enabled);
  }

  // The details box is a comparison's: enabled while the comparison folder or
  // its revision holds more than blanks, and its tick kept while disabled.
  void detailsBoxFollowsTheComparisonFields() {
    CVelmoraDlg dialog;
    QCheckBox* details = Box(dialog, 1105);
    QCOMPARE(details->text(), QStringLiteral("差分明細を出力"));
    QVERIFY(!details->isEnabled());
    QTest::keyClicks(Field(dialog, 1009), QStringLiteral("  "));
    QVERIFY(!details->isEnabled());
    QTest::keyClicks(Field(dialog, 1009), QStringLiteral("old"));
    QVERIFY(details->isEnabled());
    ClickBox(details);
    QVERIFY(details->isChecked());
    Field(dialog, 1009)->clear();
    QVERIFY(!details->isEnabled());
    QVERIFY(details->isChecked());
    QTest::keyClicks(Field(dialog, 1101), QStringLiteral("v1.0"));
    QVERIFY(details->isEnabled());
  }

  // Unticking a box deselects exactly the language its caption names.
  void languageCheckCaptionRule_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("caption");
    QTest::newRow("C") << 1003 << "c" << "C [.c]";
    QTest::newRow("C++") << 1004 << "cpp" << "C++ [.cpp]";
    QTest::newRow("header") << 1005 << "h" << "ヘッダー [.h]";
    QTest::newRow("VB") << 1006 << "vb" << "VB [.vb]";
    QTest::newRow("C#") << 1007 << "cs" << "C# [.cs]";
    QTest::newRow("SQL") << 1008 << "sql" << "SQL [.sql]";
  }
  void languageCheckCaptionRule() {
    QFETCH(int, id);
    QFETCH(QString, key);
    QFETCH(QString, caption);
    CVelmoraDlg dialog;
    QCOMPARE(Box(dialog, id)->text(), caption);
    ClickBox(Box(dialog, id));
    for (const CExtInfo& info : Languages()) {
      QCOMPARE(dialog.Selection().Contains(info),
               info.m_tickedAtStart && info.m_key != key.toStdU16String());
    }
    ClickBox(Box(dialog, id));
    QVERIFY(dialog.Selection().Contains(key.toStdU16String()));
  }

  // While a job runs (held here in the subfolder question), only the action
  // button, now "中止", and "閉じる" stay usable.
  void inputsDisabledWhileRunning() {
    Fixture fixture;
    fixture.Write("a.c", "int a;\n");
    fixture.Mkdir("sub");
    CVelmoraDlg dialog;
    bool checked = false;
    CMessageBox::SetNextAnswer([&] {
      checked = true;
      [&] {
        QCOMPARE(Button(dialog, 1)->text(), kStop);
        QVERIFY(Button(dialog, 1)->isEnabled());
        QVERIFY(Button(dialog, 2)->isEnabled());
        for (int id : {1000, 1001, 1100, 1009, 1010, 1101, 1003, 1004, 1005, 1006, 1007, 1008}) {
          QVERIFY2(!dialog.Control(id)->isEnabled(), qPrintable(QString::number(id)));
        }
        for (const QCheckBox* box : dialog.LanguageBoxes()) QVERIFY(!box->isEnabled());
        QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("lblOldFolder"))->isEnabled());
      }();
      return QMessageBox::No;
    });
    CSaveFileDialog::SetNextPath(std::nullopt);
    StartJob(dialog, fixture.Path());
    QVERIFY(WaitUntilIdle(dialog));
    QVERIFY(checked);
    QCOMPARE(Button(dialog, 1)->text(), kStart);
    for (int id : {1000, 1001, 1100, 1009, 1010, 1101, 1003, 1008}) QVERIFY(dialog.Control(id)->isEnabled());
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("lblOldFolder"))->isEnabled());
  }

  // Enter in the folder field starts a job exactly when the button is enabled.
  void enterStartsOnlyWhenEnabled() {
    Fixture empty;
    CVelmoraDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Field(dialog)->setFocus();
    Field(dialog)->setText(QStringLiteral("   "));
    QTest::keyClick(Field(dialog), Qt::Key_Return);
    QVERIFY(CMessageBox::Log().empty());
    QVERIFY(dialog.isVisible());

    Field(dialog)->setText(empty.Path());
    CMessageBox::SetNextAnswer(QMessageBox::Ok);
    QTest::keyClick(Field(dialog), Qt::Key_Return);
    QVERIFY(WaitUntilIdle(dialog));
    QCOMPARE(CMessageBox::Log().size(), size_t{1});  // the not-found box: the job ran
    QVERIFY(dialog.isVisible());                      // and Enter did not close the dialog
  }

  // Each "..." fills its own field and leaves the other one alone.
  void browse_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("chosen replaces the text")
        << 1000 << "/old" << 1 << "/home/user/src" << "/home/user/src";
    QTest::newRow("chosen into an empty field") << 1000 << "" << 1 << "/" << "/";
    QTest::newRow("cancel keeps the text") << 1000 << "/old" << 2 << "" << "/old";
    QTest::newRow("failure keeps the text") << 1000 << "/old" << -1 << "" << "/old";
    QTest::newRow("comparison: chosen replaces the text")
        << 1009 << "/v1" << 1 << "/v1.1" << "/v1.1";
    QTest::newRow("comparison: cancel keeps the text") << 1009 << "/v1" << 2 << "" << "/v1";
  }
  void browse() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(int, result);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    CVelmoraDlg dialog;
    const int other = field == 1000 ? 1009 : 1000;
    Field(dialog, other)->setText(QStringLiteral("/untouched"));
    Field(dialog, field)->setText(typed);
    CBrowseFolderDialog::SetNextResult(result, chosen);
    QTest::mouseClick(Button(dialog, field + 1), Qt::LeftButton);  // its "..." (1001, 1010)
    QCOMPARE(Field(dialog, field)->text(), expected);
    QCOMPARE(Field(dialog, other)->text(), QStringLiteral("/untouched"));
    QCOMPARE(CBrowseFolderDialog::LastShownInitialPath(), typed);
    QCOMPARE(CBrowseFolderDialog::LastShownTitle(), QStringLiteral("フォルダーまたはアーカイブの選択"));
  }

  // The real browser behind "...": it offers archives, chooses a file with
  // its accept button, and a folder (the one selected, else the one shown)
  // with "フォルダーを選択"; a typed archive opens its folder.
  void browserChoosesFolderOrArchive_data() {
    QTest::addColumn<QString>("typed");   // in the field, below the fixture
    QTest::addColumn<QString>("select");  // selected in the browser; empty: nothing
    QTest::addColumn<bool>("chooseFolder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("archive accepted") << "" << "v1.zip" << false << "v1.zip";
    QTest::newRow("folder shown") << "" << "" << true << "";
    QTest::newRow("folder selected") << "" << "sub" << true << "sub";
    QTest::newRow("archive typed, accepted as it is") << "v1.zip" << "" << false << "v1.zip";
  }
  void browserChoosesFolderOrArchive() {
    QFETCH(QString, typed);
    QFETCH(QString, select);
    QFETCH(bool, chooseFolder);
    QFETCH(QString, expected);
    Fixture fixture;
    fixture.Write("v1.zip", "PK\x05\x06" + QByteArray(18, '\0'));
    fixture.Mkdir("sub");
    const QString root = fixture.Path();
    CMessageBox::SetScriptedOnly(false);  // the real browser, answered by the timer
    CVelmoraDlg dialog;
    Field(dialog, 1009)->setText(typed.isEmpty() ? root : root + u'/' + typed);
    QStringList filters;
    QString shownIn;
    bool answered = false;
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (box == nullptr || answered) return;
      answered = true;
      filters = box->nameFilters();
      shownIn = box->directory().absolutePath();
      if (!select.isEmpty()) {
        // Typed into the name field as a user would. QFileDialog::selectFile leaves that
        // field alone once it has the keyboard focus, which the browser gets at a moment
        // of its own after it is shown; the name would then be lost and the test flaky.
        auto* name = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) {
          box->reject();  // no name field: the field keeps its text, and the test fails
          return;
        }
        name->setText(select);
      }
      auto* choose = box->findChild<QPushButton*>(QStringLiteral("chooseFolderButton"));
      if (chooseFolder && choose == nullptr) {
        box->reject();  // no such button: the field keeps its text, and the test fails
      } else if (chooseFolder) {
        choose->click();
      } else {
        static_cast<QDialog*>(box)->accept();  // QFileDialog::accept, through the public base
      }
    });
    answer.start(10);
    QTest::mouseClick(Button(dialog, 1010), Qt::LeftButton);
    answer.stop();
    QVERIFY(answered);
    QCOMPARE(filters, CBrowseFolderDialog::ArchiveNameFilters());
    QCOMPARE(shownIn, root);
    QCOMPARE(Field(dialog, 1009)->text(), expected.isEmpty() ? root : root + u'/' + expected);
  }

  void browserEdges() {
    CBrowseFolderDialog browser(nullptr, QStringLiteral("t"));
    QVERIFY(!browser.SetInitialPath(QString(260, u'a')));  // does not fit: nothing preselected
    QVERIFY(browser.InitialPath().isEmpty());
    QVERIFY(browser.SetInitialPath(QString(259, u'a')));
    browser.m_rootFolderId = 0x7FFF;  // no such folder: not shown at all
    CBrowseFolderDialog::SetNextResult(1, QStringLiteral("/x"));
    QCOMPARE(browser.Browse(), -1);
    browser.m_rootFolderId = 0;
    QCOMPARE(browser.Browse(), 1);  // the scripted answer was still unused
    QCOMPARE(browser.ChosenPath(), QStringLiteral("/x"));
  }

  void contextMenuOpensAbout() {
    CMyInfo info;
    g_pMyInfo = &info;
    CVelmoraDlg dialog;
    const std::unique_ptr<QMenu> menu = dialog.CreateContextMenu();
    const QList<QAction*> actions = menu->actions();
    QVERIFY(actions.size() >= 2);
    QVERIFY(actions[actions.size() - 2]->isSeparator());
    QCOMPARE(actions.last()->text(), QStringLiteral("バージョン情報 Velmora(&A)..."));
    QString shownTitle;
    QTimer::singleShot(0, [&] {
      if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
        shownTitle = about->windowTitle();
        about->accept();
      }
    });
    actions.last()->trigger();
    QCOMPARE(shownTitle, QStringLiteral("バージョン情報 Velmora"));
    g_pMyInfo = nullptr;
  }

  void longPathShortenedInTheMiddle() {
    CVelmoraDlg dialog;
    const std::u16string path =
        u"/home/user/" + std::u16string(40, u'深') + u"/" + std::u16string(40, u'x') + u"/main.cpp";
    dialog.SetStatusText(u"カウント中 50% " + path);
    const QString shown = static_cast<QLabel*>(dialog.Control(1002))->text();
    QVERIFY2(shown.contains(u'…'), qPrintable(shown));
    QVERIFY(shown.startsWith(QStringLiteral("カウント中 50% /home")));
    QVERIFY(shown.endsWith(QStringLiteral("/main.cpp")));
    QCOMPARE(dialog.StatusText(), QString::fromStdU16String(u"カウント中 50% " + path));
  }

  // The real save dialog opens in the documents folder that user-dirs.dirs
  // names (else ~/Documents), or in the home folder when that folder does not
  // exist: not in the working directory, and not where the previous dialog
  // saved.
  void saveDialogStartsInDocuments_data() {
    QTest::addColumn<QString>("userDirs");    // $XDG_CONFIG_HOME/user-dirs.dirs; null: none
    QTest::addColumn<QStringList>("folders");  // made in the home folder
    QTest::addColumn<QString>("expected");     // in the home folder; empty: the home folder
    const QString japanese = QStringLiteral("XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n"
                                            "XDG_DOCUMENTS_DIR=\"$HOME/ドキュメント\"\n");
    QTest::newRow("named folder") << japanese << QStringList{"ドキュメント", "Documents"}
                                  << "ドキュメント";
    QTest::newRow("named folder missing: home, not ~/Documents")
        << japanese << QStringList{"Documents"} << "";
    QTest::newRow("no user-dirs.dirs: ~/Documents") << QString() << QStringList{"Documents"}
                                                    << "Documents";
    QTest::newRow("no user-dirs.dirs, no ~/Documents: home") << QString() << QStringList{} << "";
  }
  void saveDialogStartsInDocuments() {
    QFETCH(QString, userDirs);
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    Fixture home;
    Fixture elsewhere;  // the working directory, and where the first dialog saves
    if (!userDirs.isNull()) home.Write(QStringLiteral(".config/user-dirs.dirs"), userDirs.toUtf8());
    for (const QString& folder : folders) home.Mkdir(folder);
    const HomeScope scope(home.Path(), elsewhere.Path());
    const QString want = expected.isEmpty() ? home.Path() : home.Path() + u'/' + expected;

    CMessageBox::SetScriptedOnly(false);  // the real dialog, answered by the timer
    CVelmoraDlg dialog;
    QStringList shownIn, unexpected;
    QTimer answer;
    int ticks = 0;
    connect(&answer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QFileDialog*>(modal)) {
        shownIn << box->directory().absolutePath();
        if (shownIn.size() > 20) {
          unexpected << QStringLiteral("the save dialog did not take the name");
          box->reject();
          return;
        }
        // Typed into the name field: selectFile leaves the field alone once
        // it has the focus, which it gets at a moment of its own, and the
        // dialog would then take the empty name for its folder and stay.
        const QString name = elsewhere.Path() + QStringLiteral("/r.xlsx");
        box->selectFile(name);
        if (auto* field = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setText(name);
        static_cast<QDialog*>(box)->accept();  // QFileDialog::accept, through the public base
      } else if (auto* other = qobject_cast<QDialog*>(modal)) {
        // Anything else the dialog brings up (a message box) is noted and
        // closed, so that the test fails with what it said instead of waiting.
        const auto* box = qobject_cast<QMessageBox*>(other);
        unexpected << (box != nullptr ? box->text() : other->metaObject()->className());
        other->reject();
      } else if (++ticks > 1000) {
        unexpected << QStringLiteral("no dialog came up in 10 s");
        answer.stop();
      }
    });
    answer.start(10);
    const std::optional<std::string> first = dialog.AskSaveFile(u"Excel(*.xlsx)|*.xlsx||", u"xlsx");
    const std::optional<std::string> second = dialog.AskSaveFile(u"Excel(*.xlsx)|*.xlsx||", u"xlsx");
    answer.stop();
    QCOMPARE(unexpected, QStringList{});
    QCOMPARE(shownIn, (QStringList{want, want}));
    QCOMPARE(first, std::optional<std::string>(
                        QFile::encodeName(elsewhere.Path() + QStringLiteral("/r.xlsx")).toStdString()));
    QCOMPARE(second, first);
  }

  // What a user set is there again in the next run: both folders and
  // revisions, the ticked languages, the exclusion row, the save folder (and
  // the suggested name: the counted folder's and the date).
  void settingsRememberedBetweenRuns() {
    Fixture fixture;
    for (const CExtInfo& language : Languages()) {
      fixture.Write(QStringLiteral("src/a.") + QString::fromStdU16String(language.m_extensions.front()), "x\n");
    }
    QTemporaryDir out;
    const QString src = fixture.Path() + QStringLiteral("/src");
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    {
      CVelmoraDlg first;
      first.LoadSettings();  // nothing remembered yet: the dialog as it opens
      QVERIFY(Field(first)->text().isEmpty());
      const std::vector<QCheckBox*>& boxes = first.LanguageBoxes();
      QVERIFY(boxes.size() >= 2);
      boxes[0]->setChecked(false);
      boxes[1]->setChecked(true);
      first.findChild<QLineEdit*>(QStringLiteral("edtExclude"))->setText(QStringLiteral("vendor/ *.min.js"));
      first.findChild<QCheckBox*>(QStringLiteral("chkGenerated"))->setChecked(true);
      first.findChild<QCheckBox*>(QStringLiteral("chkDetails"))->setChecked(true);
      first.findChild<QCheckBox*>(QStringLiteral("chkChangedOnly"))->setChecked(true);
      CSaveFileDialog::SetNextPath(out.filePath(QStringLiteral("first.xlsx")));
      StartJob(first, src);
      QVERIFY(WaitUntilIdle(first));
      QCOMPARE(CSaveFileDialog::LastSuggestion(),
               QDir(CSaveFileDialog::InitialFolder()).filePath(QStringLiteral("src_") + date + QStringLiteral(".xlsx")));
      Field(first, 1009)->setText(QStringLiteral("old folder"));
      Field(first, 1101)->setText(QStringLiteral("v1.0"));
      first.reject();  // closing writes them
    }
    CVelmoraDlg second;
    second.LoadSettings();
    QCOMPARE(Field(second)->text(), src);
    QCOMPARE(Field(second, 1009)->text(), QStringLiteral("old folder"));
    QCOMPARE(Field(second, 1101)->text(), QStringLiteral("v1.0"));
    QVERIFY(!second.LanguageBoxes()[0]->isChecked());
    QVERIFY(second.LanguageBoxes()[1]->isChecked());
    QCOMPARE(second.findChild<QLineEdit*>(QStringLiteral("edtExclude"))->text(), QStringLiteral("vendor/ *.min.js"));
    QVERIFY(second.findChild<QCheckBox*>(QStringLiteral("chkGenerated"))->isChecked());
    QVERIFY(second.findChild<QCheckBox*>(QStringLiteral("chkDetails"))->isChecked());
    QVERIFY(second.findChild<QCheckBox*>(QStringLiteral("chkChangedOnly"))->isChecked());
    // The save dialog opens where the last workbook went.
    Field(second, 1101)->clear();
    CSaveFileDialog::SetNextPath(std::nullopt);
    StartJob(second, src);
    QVERIFY(WaitUntilIdle(second));
    QCOMPARE(CSaveFileDialog::LastSuggestion(), out.filePath(QStringLiteral("src_") + date + QStringLiteral(".xlsx")));
    // A dialog that never loaded them (tests, screenshots) opens as it is.
    CVelmoraDlg plain;
    QVERIFY(Field(plain)->text().isEmpty());
  }

  // A wait for a worker keeps answering its prompts and ignores the user.
  void waitServesPromptsAndIgnoresInput() {
    CVelmoraDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    bool waitingWhileAsked = false;
    CMessageBox::SetNextAnswer([&] {
      waitingWhileAsked = dialog.IsWaiting();
      QTest::mouseClick(Button(dialog, 2), Qt::LeftButton);  // "閉じる" must do nothing now
      QTest::keyClick(&dialog, Qt::Key_Escape);
      return QMessageBox::Yes;
    });
    bool answer = false;
    CWorkerThread thread;
    thread.Resume([&] { answer = dialog.AskYesNo(IPrompt::Question::Subfolders, u"question", u"Velmora", IPrompt::Icon::Question); });
    dialog.WaitForThread(thread);
    thread.Join();
    QVERIFY(answer);
    QVERIFY(waitingWhileAsked);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.IsWaiting());
    QCOMPARE(CMessageBox::Log().at(0).owner, &dialog);
  }

 private:
  std::unique_ptr<GuiTestScope> m_scope;
};

QTEST_MAIN(TestVelmoraDlg)
#include "DialogTest.moc"
