/*
 * Takes over the tool tip events of a view's viewport: the item under the pointer has its text
 * shown when its delegate asks for more width than the view gives it, and otherwise an open tip is
 * hidden.
 */
#include "window/elided_tool_tips.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyleOptionViewItem>
#include <QToolTip>

namespace orvane {

ElidedToolTips::ElidedToolTips(QAbstractItemView* view) : QObject(view), view_(view) {
  view_->viewport()->installEventFilter(this);
}

bool ElidedToolTips::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_->viewport() || event->type() != QEvent::ToolTip) return false;
  const auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = view_->indexAt(help->pos());
  const QRect shown = view_->visualRect(index);
  QStyleOptionViewItem option;
  option.initFrom(view_);
  option.font = view_->font();
  option.rect = shown;
  option.features = QStyleOptionViewItem::HasDisplay;
  // What the item would take to be drawn whole, against what the view gives it.
  const bool elided =
      index.isValid() &&
      view_->itemDelegateForIndex(index)->sizeHint(option, index).width() > shown.width();
  if (elided)
    QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), view_->viewport(),
                       shown);
  else
    QToolTip::hideText();
  // Handled either way, so the view does not go on to show the model's own Qt::ToolTipRole text.
  return true;
}

}  // namespace orvane
