#include "ui/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "job/JobPipeline.h"
#include "job/JobTexts.h"
#include "ui/AboutDlg.h"
#include "ui/VelmoraApp.h"
#include "ui/VelmoraDlg.h"
#include "version/MyInfo.h"

namespace {

// Draws `window` inside a plain frame with a caption bar, since the offscreen
// platform has no window manager to draw one.
QPixmap Framed(QWidget* window, bool minimiseBox) {
  window->show();
  QApplication::processEvents();
  for (QLineEdit* edit : window->findChildren<QLineEdit*>()) edit->deselect();  // focus selected it
  const QPixmap client = window->grab();
  const int bar = std::max(26, window->fontMetrics().height() + 10);
  const int border = 1;
  QPixmap framed(client.width() + 2 * border, client.height() + bar + border);
  framed.fill(QColor(0x9a, 0xa3, 0xab));
  QPainter painter(&framed);
  painter.fillRect(border, border, client.width(), bar - border, QColor(0xe8, 0xec, 0xef));
  const QPixmap icon = window->windowIcon().pixmap(16, 16);
  painter.drawPixmap(border + 6, (bar - 16) / 2, icon);
  painter.setFont(window->font());
  painter.setPen(Qt::black);
  const QRect caption(border + 28, border, client.width() - 90, bar - border);
  painter.drawText(caption, Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
  QRect box(framed.width() - border - 28, border, 28, bar - border);
  painter.drawText(box, Qt::AlignCenter, QStringLiteral("×"));
  if (minimiseBox) {
    box.translate(-28, 0);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("–"));
  }
  painter.drawPixmap(border, bar, client);
  painter.end();
  window->hide();
  return framed;
}

// Saves the framed dialog once its status line shows the text set last:
// the line is redrawn at most every 50 ms.
bool WaitAndSave(CVelmoraDlg& dialog, const QString& path) {
  QEventLoop loop;
  QTimer::singleShot(120, &loop, &QEventLoop::quit);
  loop.exec();
  return Framed(&dialog, true).save(path);
}

}  // namespace

bool RenderScreenshots(const QString& folder) {
  QDir().mkpath(folder);
  SetJapaneseLocale();
  CMyInfo info;
  CMyInfo* const previous = g_pMyInfo;
  g_pMyInfo = &info;
  bool ok = true;
  {
    CVelmoraDlg dialog;
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("edtFolder"));
    field->setText(QStringLiteral("/home/yamada/projects/hanbai-kanri/src"));
    ok = Framed(&dialog, true).save(QDir(folder).filePath(QStringLiteral("velmora-main.png"))) && ok;
    // The same dialog set up for a comparison: the older version's delivery,
    // an archive, filled.
    auto* oldField = dialog.findChild<QLineEdit*>(QStringLiteral("edtOldFolder"));
    oldField->setText(QStringLiteral("/home/yamada/deliveries/hanbai-kanri-1.0.zip"));
    ok = Framed(&dialog, true).save(QDir(folder).filePath(QStringLiteral("velmora-diff.png"))) &&
         ok;
    oldField->clear();
    // Two tagged revisions of the folder's repository compared.
    auto* revision = dialog.findChild<QLineEdit*>(QStringLiteral("edtRevision"));
    auto* oldRevision = dialog.findChild<QLineEdit*>(QStringLiteral("edtOldRevision"));
    revision->setText(QStringLiteral("v2.0"));
    oldRevision->setText(QStringLiteral("v1.0"));
    ok = Framed(&dialog, true).save(QDir(folder).filePath(QStringLiteral("velmora-revisions.png"))) &&
         ok;
    revision->clear();
    oldRevision->clear();
    // The status line as it reads while a job counts.
    dialog.SetStatusText(u"カウント中 42% /home/yamada/projects/hanbai-kanri/src/juchu/JuchuTouroku.cpp");
    ok = Framed(&dialog, true).save(QDir(folder).filePath(QStringLiteral("velmora-counting.png"))) && ok;
    // How a job ended, as the status line keeps it until the next start.
    dialog.SetStatusText(CJobPipeline::SavedText(
        1284, "/home/yamada/ドキュメント/src_20261216.xlsx"));
    ok = WaitAndSave(dialog, QDir(folder).filePath(QStringLiteral("velmora-saved.png"))) && ok;
    dialog.SetStatusText(std::u16string(JobTexts::kStopped));
    ok = WaitAndSave(dialog, QDir(folder).filePath(QStringLiteral("velmora-stopped.png"))) && ok;
    dialog.SetStatusText(u"");
    CAboutDlg about(&dialog);
    about.setWindowIcon(dialog.windowIcon());
    ok = Framed(&about, false).save(QDir(folder).filePath(QStringLiteral("velmora-about.png"))) && ok;
  }
  g_pMyInfo = previous;
  return ok;
}
