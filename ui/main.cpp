// velmora: the desktop program.
//
//   velmora [--languages FILE]                 runs the main dialog, with
//                                              the languages FILE defines
//                                              (else those of
//                                              ~/.config/velmora/languages.toml)
//   velmora --screenshot DIR [--font-size PT]  writes pictures of the dialogs
//                                              to DIR (their font at PT
//                                              points, 9 by default) and ends
#include <QApplication>
#include <cstdio>

#include "platform/LocalTime.h"
#include "ui/DialogUnits.h"
#include "ui/Screenshot.h"
#include "ui/VelmoraApp.h"

CVelmoraApp theApp;

int main(int argc, char** argv) {
  ReadLocalTimeZoneOnce();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmora"));
  QApplication::setDesktopFileName(QStringLiteral("velmora"));
  const QStringList args = QApplication::arguments();
  if (args.size() >= 3 && args[1] == QStringLiteral("--screenshot")) {
    if (args.size() == 5 && args[3] == QStringLiteral("--font-size")) {
      bool ok = false;
      const double points = args[4].toDouble(&ok);
      if (!ok || points < 1 || points > 72) {
        std::fputs("velmora: --font-size takes a size in points from 1 to 72\n", stderr);
        return 2;
      }
      SetDialogFontPointSize(points);
    } else if (args.size() != 3) {
      std::fputs("usage: velmora --screenshot DIR [--font-size PT]\n", stderr);
      return 2;
    }
    return RenderScreenshots(args[2]) ? 0 : 1;
  }
  theApp.InitInstance();
  return theApp.ExitInstance();
}
