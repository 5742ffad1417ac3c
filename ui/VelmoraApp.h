// The application object: carries the program from start to end. It sets a
// Japanese locale when the system has one, reads the version record into
// g_pMyInfo, runs the main dialog modally and, once the dialog has closed
// (every worker stopped and waited for), frees the version information.
//
// Nothing is stored between runs, and two copies may run side by side.
#pragma once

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

// Sets the C library's locale for all categories to a Japanese one if the
// system has one; returns its name, or null when it keeps the current one.
const char* SetJapaneseLocale();
