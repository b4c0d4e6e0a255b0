#include "window/window_title.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace orvane {

LiveTitle::LiveTitle(QWidget* window) : QObject(window) {
  // "wayland", "wayland-egl", ...: Qt draws the title bar itself there unless the compositor
  // offers to; where it does, the repaint below costs next to nothing.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    window->installEventFilter(this);
}

bool LiveTitle::eventFilter(QObject* watched, QEvent* event) {
  // One pixel of content is enough: its repaint sends the buffer, and the title bar Qt redrew
  // into it, to the compositor. Qt sends this event only when the caption really changed.
  if (event->type() == QEvent::WindowTitleChange)
    static_cast<QWidget*>(watched)->update(0, 0, 1, 1);
  return QObject::eventFilter(watched, event);
}

}  // namespace orvane
