#include "window/row_layout.h"

#include <QListView>

#include "platform/freed_memory.h"

namespace orvane {

void ForgetRowLayout(QListView& view) {
  // The view's layout object is made anew when its mode changes, and only then: a round trip
  // through the icon mode gives back a list mode with nothing kept. The properties the mode
  // sets (flow, movement, wrapping, resize mode) come back to the list mode's, which are ours.
  if (view.viewMode() != QListView::ListMode) return;
  const bool uniform = view.uniformItemSizes();
  view.setViewMode(QListView::IconMode);
  view.setViewMode(QListView::ListMode);
  view.setUniformItemSizes(uniform);
  // Blocks this large come from the heap once others as large were freed, so they go back to
  // the system only when asked.
  ReturnFreedMemory();
}

}  // namespace orvane
