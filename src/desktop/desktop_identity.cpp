#include "desktop/desktop_identity.h"

#include <QApplication>
#include <QIcon>

namespace orvane {

void TakeDesktopIdentity() {
  // Qt names the Wayland app_id after the desktop file. On X11 both parts of WM_CLASS are the
  // executable's name, which the entry gives as its StartupWMClass; the application's name
  // stays that too, since assistive technology reads it out.
  QGuiApplication::setDesktopFileName(QStringLiteral(ORVANE_APP_ID));
}

void ShowDesktopIcon() {
  // The installed theme icon where the desktop has it; otherwise the copy built into the
  // program, so a player run from its build folder shows the same icon.
  QIcon fallback;
  for (int size : {48, 64, 128, 256})
    fallback.addFile(QStringLiteral(":/orvane/icons/%1.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(ORVANE_APP_ID), fallback));
}

}  // namespace orvane
