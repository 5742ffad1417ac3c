// velmora: the desktop program.
//
//   velmora                    runs the main dialog
//   velmora --screenshot DIR   writes pictures of the dialogs to DIR and ends
#include <QApplication>
#include <cstdio>

#include "ui/Screenshot.h"
#include "ui/VelmoraApp.h"

CVelmoraApp theApp;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmora"));
  QApplication::setDesktopFileName(QStringLiteral("velmora"));
  const QStringList args = QApplication::arguments();
  if (args.size() == 3 && args[1] == QStringLiteral("--screenshot")) {
    return RenderScreenshots(args[2]) ? 0 : 1;
  }
  theApp.InitInstance();
  return theApp.ExitInstance();
}
