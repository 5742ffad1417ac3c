// Dialog units: the dialogs are laid out in units of the dialog font, so
// that they keep their proportions with any font and screen. One horizontal
// unit is a quarter of the font's average character width, one vertical unit
// an eighth of its height.
//
// The dialogs' .ui files hold every geometry in dialog units;
// ApplyDialogUnits turns them into pixels once the font is set.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

struct DialogBaseUnits {
  int x = 0;  // average character width in pixels
  int y = 0;  // character height in pixels
};

// IPAPGothic at 9 points, or another Japanese font when it is missing.
QFont DialogFont();
// Changes the dialog font's size for the dialogs made afterwards (pictures
// at a larger size: velmora --screenshot DIR --font-size PT, and the layout
// tests). The program itself keeps 9 points.
void SetDialogFontPointSize(qreal points);

DialogBaseUnits GetDialogBaseUnits(const QFont& font);
QRect DluToPixels(const QRect& dlu, DialogBaseUnits base);
QSize DluToPixels(const QSize& dlu, DialogBaseUnits base);

// Sets `font` on `dialog`, converts the geometry of its child widgets and
// its own size from dialog units to pixels and fixes that size. Labels and
// check boxes whose text would not fit are widened (WidenToText), since Qt's
// check marks and fonts are a little wider than those the layout was made for.
void ApplyDialogUnits(QWidget* dialog, const QFont& font);

// Widens `control` to its text, but not to within two dialog units of the
// next control to its right on the same line nor past the dialog's edge.
void WidenToText(QWidget* control);
