#include "ui/VelmoraApp.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <clocale>

#include "resources/Strings.h"
#include "ui/Resources.h"
#include "ui/VelmoraDlg.h"
#include "version/MyInfo.h"

const char* SetJapaneseLocale() {
  for (const char* name : {"ja_JP.UTF-8", "ja_JP.utf8", "ja_JP.UTF8", "ja_JP"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) return name;
  }
  return nullptr;  // no Japanese locale here: the current one stays
}

int CVelmoraApp::InitInstance() {
  // Qt needs no registration of control classes or shell manager; the
  // application object (QApplication) already exists.
  InitVelmoraResources();
  QApplication::setWindowIcon(QIcon(QString::fromLatin1(kIconResource)));
  SetJapaneseLocale();
  // Qt's own texts (message box buttons, the file dialogs) in Japanese, like
  // the rest of the program, when Qt's translations are installed
  // (qt6-translations-l10n); English otherwise.
  QTranslator qtTexts;
  if (qtTexts.load(QStringLiteral("qtbase_ja"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtTexts);
  }
  g_pMyInfo = new CMyInfo();
  {
    CVelmoraDlg dialog;
    dialog.LoadSettings();
    dialog.exec();  // the result is not looked at
  }  // the dialog is gone before the version information it reads
  return 0;
}

int CVelmoraApp::ExitInstance() {
  delete g_pMyInfo;
  g_pMyInfo = nullptr;
  return 0;
}
