#include "ui/VelmoraApp.h"

#include <QApplication>
#include <QIcon>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <clocale>

#include "engine/LanguageDefinitions.h"
#include "job/JobTexts.h"
#include "resources/Strings.h"
#include "ui/Prompts.h"
#include "ui/Resources.h"
#include "ui/VelmoraDlg.h"
#include "version/MyInfo.h"

const char* SetJapaneseLocale() {
  for (const char* name : {"ja_JP.UTF-8", "ja_JP.utf8", "ja_JP.UTF8", "ja_JP"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) return name;
  }
  return nullptr;  // no Japanese locale here: the current one stays
}

std::string UserLanguagesFile(const QStringList& args) {
  const QString option = QStringLiteral("--languages");
  QString file;
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == option && i + 1 < args.size()) {
      file = args[++i];
    } else if (args[i].startsWith(option + u'=')) {
      file = args[i].mid(option.size() + 1);
    }
  }
  if (!file.isEmpty()) return QFile::encodeName(file).toStdString();
  const std::string path = UserLanguagesPath();
  return !path.empty() && QFile::exists(QFile::decodeName(path.c_str())) ? path : std::string();
}

bool UseUserLanguagesFile(const std::string& path, QWidget* owner) {
  CLanguageDefinitions definitions;
  CDefinitionError error;
  if (LoadLanguageDefinitions(path, definitions, error)) return UseLanguageDefinitions(std::move(definitions));
  // A file that cannot be read at all has no line and column to name.
  const QString place =
      error.line == 0 ? QString() : QStringLiteral("\n行: %1　列: %2").arg(error.line).arg(error.column);
  CMessageBox::Show(owner, QMessageBox::Warning,
                    QStringLiteral("言語定義ファイルに誤りがあるため、組み込みの言語だけを使います。\n\n"
                                   "ファイル: %1%2\n理由: %3")
                        .arg(QFile::decodeName(error.path.c_str()), place, QString::fromStdString(error.reason)),
                    QString::fromUtf16(JobTexts::kCaption.data(), static_cast<qsizetype>(JobTexts::kCaption.size())),
                    QMessageBox::Ok);
  return false;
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
  // The user's languages go into the registry before the dialog lists them.
  if (const std::string languages = UserLanguagesFile(QApplication::arguments()); !languages.empty()) {
    UseUserLanguagesFile(languages);
  }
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
