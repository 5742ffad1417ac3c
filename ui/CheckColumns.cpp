#include "ui/CheckColumns.h"

#include <QCheckBox>
#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <numeric>

#include "ui/DialogUnits.h"

CCheckColumns::CCheckColumns(QWidget* parent) : QScrollArea(parent) {
  // Part of the group box around it: no frame, no background of its own,
  // and not a stop of the Tab key (its boxes are).
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(false);
  auto* content = new QWidget;
  setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turned it on
  viewport()->setAutoFillBackground(false);
}

QCheckBox* CCheckColumns::AddBox(const QString& caption) {
  auto* box = new QCheckBox(caption, widget());
  // A box reached with the Tab key scrolls into sight.
  box->installEventFilter(this);
  m_boxes.push_back(box);
  return box;
}

int CCheckColumns::Rows() const {
  const int count = static_cast<int>(m_boxes.size());
  return (count + m_columns - 1) / m_columns;
}

void CCheckColumns::LayOut() {
  const DialogBaseUnits base = GetDialogBaseUnits(font());
  const int count = static_cast<int>(m_boxes.size());
  int boxHeight = DluToPixels(QSize(0, kBoxHeight), base).height();
  std::vector<int> needed;
  for (QCheckBox* box : m_boxes) {
    needed.push_back(box->sizeHint().width());
    boxHeight = std::max(boxHeight, box->sizeHint().height());
  }
  const int rowStep = std::max(DluToPixels(QSize(0, kRowStep), base).height(),
                               boxHeight + DluToPixels(QSize(0, 1), base).height());
  const int gap = DluToPixels(QSize(kColumnGap, 0), base).width();

  // The most columns whose widest captions fit side by side, first without
  // a scroll bar and, when the rows then do not fit the height, beside one.
  std::vector<int> widths;
  const auto fit = [&](int width) {
    for (int columns = std::max(count, 1); columns >= 1; --columns) {
      widths.assign(static_cast<size_t>(columns), 0);
      for (int i = 0; i < count; ++i) {
        int& w = widths[static_cast<size_t>(i % columns)];
        w = std::max(w, needed[static_cast<size_t>(i)]);
      }
      const int total = std::accumulate(widths.begin(), widths.end(), 0) + (columns - 1) * gap;
      if (total <= width || columns == 1) return columns;
    }
    return 1;
  };
  int width = this->width();
  m_columns = fit(width);
  if (Rows() * rowStep > height()) {
    width = this->width() - verticalScrollBar()->sizeHint().width();
    m_columns = fit(width);
  }
  // What is left goes to the columns alike, so the grid spans the width.
  const int used = std::accumulate(widths.begin(), widths.end(), 0) + (m_columns - 1) * gap;
  const int extra = std::max(0, width - used) / m_columns;
  std::vector<int> left(static_cast<size_t>(m_columns), 0);
  for (int c = 1; c < m_columns; ++c) {
    left[static_cast<size_t>(c)] = left[static_cast<size_t>(c - 1)] +
                                   widths[static_cast<size_t>(c - 1)] + extra + gap;
  }
  for (int i = 0; i < count; ++i) {
    const auto c = static_cast<size_t>(i % m_columns);
    m_boxes[static_cast<size_t>(i)]->setGeometry(left[c], (i / m_columns) * rowStep,
                                                 widths[c] + extra, boxHeight);
  }
  widget()->resize(width, Rows() * rowStep);
}

bool CCheckColumns::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusIn) ensureWidgetVisible(static_cast<QWidget*>(watched), 0, 0);
  return QScrollArea::eventFilter(watched, e);
}

void CCheckColumns::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  LayOut();
}
