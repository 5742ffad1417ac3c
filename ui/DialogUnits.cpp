#include "ui/DialogUnits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <algorithm>
#include <QWidget>

namespace {
qreal g_dialogFontPoints = 9;
}  // namespace

void SetDialogFontPointSize(qreal points) { g_dialogFontPoints = points; }

QFont DialogFont() {
  QFont font(QStringLiteral("IPAPGothic"));
  // Fallbacks when IPAPGothic is not installed: other Japanese Gothic faces.
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                    QStringLiteral("TakaoPGothic"), QStringLiteral("Droid Sans Japanese")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(g_dialogFontPoints);
  return font;
}

DialogBaseUnits GetDialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average width of the 52 Latin letters, rounded to the nearest pixel.
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, metrics.height()};
}

namespace {
int Scale(int units, int base, int divisor) {
  return (units * base + divisor / 2) / divisor;
}
}  // namespace

QRect DluToPixels(const QRect& dlu, DialogBaseUnits base) {
  const int left = Scale(dlu.x(), base.x, 4);
  const int top = Scale(dlu.y(), base.y, 8);
  const int right = Scale(dlu.x() + dlu.width(), base.x, 4);
  const int bottom = Scale(dlu.y() + dlu.height(), base.y, 8);
  return {left, top, right - left, bottom - top};
}

QSize DluToPixels(const QSize& dlu, DialogBaseUnits base) {
  return {Scale(dlu.width(), base.x, 4), Scale(dlu.height(), base.y, 8)};
}

void WidenToText(QWidget* control) {
  QWidget* dialog = control->parentWidget();
  const QRect rect = control->geometry();
  const int needed = control->sizeHint().width();
  if (dialog == nullptr || needed <= rect.width()) return;
  // Up to two dialog units before the nearest control to the right on the
  // same line, so that the caption does not touch it, or the dialog's edge; a
  // group box around the control is no obstacle.
  const int gap = DluToPixels(QSize(2, 0), GetDialogBaseUnits(control->font())).width();
  int limit = dialog->width() - 4;
  for (QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == control || qobject_cast<QGroupBox*>(other) != nullptr) continue;
    const QRect o = other->geometry();
    if (o.left() >= rect.right() && o.top() < rect.bottom() && o.bottom() > rect.top()) {
      limit = std::min(limit, o.left() - gap);
    }
  }
  control->resize(std::max(rect.width(), std::min(needed, limit - rect.left())), rect.height());
}

void ApplyDialogUnits(QWidget* dialog, const QFont& font) {
  dialog->setFont(font);
  const DialogBaseUnits base = GetDialogBaseUnits(font);
  const QList<QWidget*> children = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) child->setGeometry(DluToPixels(child->geometry(), base));
  dialog->setFixedSize(DluToPixels(dialog->size(), base));
  for (QWidget* child : children) {
    if (qobject_cast<QLabel*>(child) != nullptr || qobject_cast<QCheckBox*>(child) != nullptr) {
      WidenToText(child);
    }
  }
}
