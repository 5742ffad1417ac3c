// velmora_gui_bench FOLDER: runs one whole job through the main dialog, as a
// user would with every prompt answered at once (subfolders: yes; the save
// dialog: cancelled), and prints the seconds from the press of the action
// button to the end of the job. gui_bench.sh compares it with velmora-cli.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "ui/Prompts.h"
#include "ui/VelmoraDlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora_gui_bench FOLDER\n");
    return 2;
  }
  double seconds = 0;
  {
    CVelmoraDlg dialog;
    dialog.show();
    CMessageBox::SetNextAnswer(QMessageBox::Yes);
    CSaveFileDialog::SetNextPath(std::nullopt);
    CMessageBox::SetNextAnswer(QMessageBox::Yes);  // and the count is thrown away
    size_t files = 0;
    dialog.m_reportObserver = [&](const CItemFileList& list, bool) { files = list.size(); };

    QElapsedTimer timer;
    timer.start();
    static_cast<QLineEdit*>(dialog.Control(1000))->setText(QString::fromLocal8Bit(argv[1]));
    static_cast<QPushButton*>(dialog.Control(1))->click();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (dialog.Pipeline().GetStage() == CJobPipeline::Stage::Idle && !dialog.Pipeline().IsRunning()) {
        loop.quit();
      }
    });
    poll.start(1);
    loop.exec();
    seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::fprintf(stderr, "%zu files\n", files);
  }
  std::printf("%.3f\n", seconds);
  return 0;
}
