#pragma once
// The tree and the play list show that they have the keyboard focus by their frame, drawn in
// the highlight colour: Qt's styles on Linux show a focused view only by its current item, so
// an empty play list, or one with no current entry, looked the same with the focus as without.

#include <initializer_list>

class QAbstractItemView;
class QWidget;

namespace orvane {

// Gives `views` a style of `owner`'s that draws their frame so while they have the focus.
void ShowFocusOnFrames(QWidget* owner, std::initializer_list<QAbstractItemView*> views);

}  // namespace orvane
