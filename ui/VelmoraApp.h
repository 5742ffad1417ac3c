// The application object: carries the program from start to end. It sets a
// Japanese locale when the system has one, reads the version record into
// g_pMyInfo, runs the main dialog modally and, once the dialog has closed
// (every worker stopped and waited for), frees the version information.
//
// The dialog remembers its fields, boxes, save folder and place between runs
// (QSettings); two copies may run side by side, the last to close keeping
// its settings. A definitions file of the user's own languages is read
// before the dialog is made (UserLanguagesFile, UseUserLanguagesFile).
#pragma once

#include <QStringList>
#include <string>

class QWidget;

class CVelmoraApp {
 public:
  CVelmoraApp() = default;
  virtual ~CVelmoraApp() = default;

  // Runs the whole life of the program; always returns 0, so that there is
  // no main loop of its own: the program ends with the dialog.
  virtual int InitInstance();
  // Frees the version information; returns the exit status, 0.
  virtual int ExitInstance();
};

// The definitions file of the user's languages: the one `--languages FILE`
// (or `--languages=FILE`) names in `args` (the program's arguments, the
// program first), else UserLanguagesPath() when that file exists; empty when
// there is none.
std::string UserLanguagesFile(const QStringList& args);

// Reads the definitions at `path` and puts their languages in the registry,
// before the dialog lists them. A file with a fault is named in a warning
// box owned by `owner` (its path, the line and column, what is wrong) and
// set aside whole: the built-in languages serve. Returns true when the
// file's languages are in use.
bool UseUserLanguagesFile(const std::string& path, QWidget* owner = nullptr);

// Sets the C library's locale for all categories to a Japanese one if the
// system has one; returns its name, or null when it keeps the current one.
const char* SetJapaneseLocale();
