#pragma once
// The window's controls as the layout wants them: fixed places and sizes, captions that always
// fit, and the window's font.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace orvane {

// A push button of the layout's size (75 x 25) at `left`, `top`.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int left, int top);

// A label as big as its text, from its place on: in the window's own font the captions measure
// 81 x 13 and 35 x 13, and a wider fallback font must not cut them off.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QPoint place);

QFrame* MakePanel(QWidget* parent, const char* name);

// The buttons keep their size whatever the font; a caption that would not fit (a fallback font
// is wider than the window's own) is drawn narrower rather than cut off.
void FitCaption(QPushButton* button);

// "<tip> (<key>)", the key as the desktop writes it ("Ctrl+O").
QString TipWithKey(const char* tip, const char* key);

// The window's font where it exists, else the closest sans-serif faces of a Linux desktop.
QFont WindowFont();

// Where a window of `outer` size goes to sit centred on `desktop` (the area of all screens),
// never above or left of the desktop's corner.
QPoint CentredPosition(const QRect& desktop, const QSize& outer);

// Where the window goes when `others` players are open already: down and to the right of the
// centred place by a step for each, so that none opens exactly on top of another, starting again
// from the desktop's top or left edge where the next step would leave the desktop.
QPoint ApartPosition(const QRect& desktop, const QSize& outer, int others);

// Every row of a view drawn at one fixed height.
class FixedRowHeight : public QStyledItemDelegate {
 public:
  FixedRowHeight(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int height_;
};

}  // namespace orvane
