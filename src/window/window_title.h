#pragma once
// Keeps a window's title bar in step with its caption where the window draws the title bar
// itself. On Wayland, Qt paints the title bar into the window's own buffer and hands that buffer
// to the compositor only when some of the content repaints, so a caption that changes while
// nothing else does stays unseen until the next repaint.

#include <QObject>

class QWidget;

namespace orvane {

class LiveTitle : public QObject {
 public:
  // Watches `window` (and belongs to it) on the platforms that need it; elsewhere does nothing.
  explicit LiveTitle(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace orvane
