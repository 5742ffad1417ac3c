// A scrolling grid of check boxes, made to sit inside a group box: the boxes
// in rows, as many columns as their captions leave room for, and a vertical
// scroll bar once the rows outgrow the height the list was given. So a list
// of any length keeps the dialog's size and every caption whole.
//
// Sizes are in dialog units of the list's font: rows kRowStep apart (or a
// unit more than a box's height, where the style's check boxes are taller),
// each box at least kBoxHeight high, columns at least kColumnGap apart; a
// column is as wide as its widest caption, and what width is left is shared
// out among the columns.
#pragma once

#include <QScrollArea>
#include <QString>
#include <vector>

class QCheckBox;

class CCheckColumns : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int kRowStep = 12;
  static constexpr int kBoxHeight = 10;
  static constexpr int kColumnGap = 6;

  explicit CCheckColumns(QWidget* parent);

  // Adds a box after the others; the list owns it. Lay the list out again
  // after adding.
  QCheckBox* AddBox(const QString& caption);
  const std::vector<QCheckBox*>& Boxes() const { return m_boxes; }

  // Places the boxes for the list's current size and font.
  void LayOut();
  int Columns() const { return m_columns; }
  int Rows() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  std::vector<QCheckBox*> m_boxes;
  int m_columns = 1;
};
