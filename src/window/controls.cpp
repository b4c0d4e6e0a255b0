/*
 * Helpers that build and place the window's widgets. The makers give each widget its parent, which
 * then owns it, and an object name to find it by; buttons also have their caption fitted to their
 * fixed size. The position functions only calculate, from the desktop's rectangle and the window's
 * outer size, and ApartPosition starts from the centred place.
 */
#include "window/controls.h"

#include <algorithm>

#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace orvane {

void FitCaption(QPushButton* button) {
  // Without this reset a second call would measure a font that is already narrowed, and a shorter
  // caption would stay squeezed.
  button->setFont(QFont());  // the window's font, to start from
  QStyleOptionButton option;
  option.initFrom(button);
  option.rect = button->rect();
  const int room =
      button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width() - 4;
  const int needed = button->fontMetrics().horizontalAdvance(button->text());
  if (needed <= room || needed <= 0) return;
  QFont narrower = button->font();
  // The stretch is a percentage: room 60 for a caption 80 wide gives 75. Below 50 it stops, so a
  // caption more than twice as wide as the room still does not fit.
  narrower.setStretch(std::max(50, room * 100 / needed));
  button->setFont(narrower);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int left, int top) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(left, top, 75, 25);
  // Comes after setGeometry, because the room is measured from the button's rectangle.
  FitCaption(button);
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QPoint place) {
  auto* label = new QLabel(QString::fromLatin1(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(place);
  label->adjustSize();
  return label;
}

QFrame* MakePanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::NoFrame);
  return panel;
}

QString TipWithKey(const char* tip, const char* key) {
  // Both values go in with one arg call, so a "%2" within the tip itself is not replaced.
  return QStringLiteral("%1 (%2)").arg(
      QString::fromLatin1(tip),
      QKeySequence(QString::fromLatin1(key)).toString(QKeySequence::NativeText));
}

QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                    QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

QPoint CentredPosition(const QRect& desktop, const QSize& outer) {
  // A window larger than the desktop would get a negative offset; the 0 keeps its top left corner
  // in sight.
  return {desktop.left() + std::max(0, (desktop.width() - outer.width()) / 2),
          desktop.top() + std::max(0, (desktop.height() - outer.height()) / 2)};
}

QPoint ApartPosition(const QRect& desktop, const QSize& outer, int others) {
  constexpr int kStep = 32;  // a title bar's height: each caption stays in sight
  const QPoint centred = CentredPosition(desktop, outer);
  const auto along = [others](int start, int from, int span) {
    // The left (or top) edges that keep the window on the desktop run from `start` to
    // `start + span`; the steps wrap around within them.
    if (span <= 0) return from;
    const long long offset = (static_cast<long long>(from - start) + 1LL * kStep * others);
    // With start 0, span 100 and a centred edge at 50, one other window gives 82, and two give
    // 114, which wraps to 13. The modulus is span + 1 because the last edge, at the span itself,
    // is still allowed.
    return start + static_cast<int>(offset % (span + 1));
  };
  return {along(desktop.left(), centred.x(), desktop.width() - outer.width()),
          along(desktop.top(), centred.y(), desktop.height() - outer.height())};
}

QSize FixedRowHeight::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(height_);
  return size;
}

}  // namespace orvane
