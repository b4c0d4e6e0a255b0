/*
 * Draws a highlight-coloured ring over the frame of a view with the focus: a proxy style lets the
 * application's style paint first, then adds the ring.
 */
#include "window/focus_frame.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace orvane {

namespace {

// The application's style, but for the frame of a focused view.
class FocusFrameStyle : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_Frame || !(option->state & State_HasFocus)) return;
    const int width = pixelMetric(PM_DefaultFrameWidth, option, widget);
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(option->palette.highlight());
    const QRect outer = option->rect;
    const QRect inner = outer.adjusted(width, width, -width, -width);
    // Leaves only the ring to paint on: with a width of 2, a 100 x 50 frame keeps its inner 96 x
    // 46 untouched.
    painter->setClipRegion(QRegion(outer).subtracted(inner));
    painter->drawRect(outer);
    painter->restore();
  }
};

}  // namespace

void ShowFocusOnFrames(QWidget* owner, std::initializer_list<QAbstractItemView*> views) {
  auto* style = new FocusFrameStyle;
  // setStyle takes no ownership, so the style lives as long as the owner.
  style->setParent(owner);
  for (QAbstractItemView* view : views) view->setStyle(style);
}

}  // namespace orvane
