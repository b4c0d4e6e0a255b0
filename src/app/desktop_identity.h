#pragma once
// How the desktop knows the player's window for the installed desktop entry: the Wayland app_id
// names the entry, the X11 WM_CLASS is the entry's StartupWMClass, and the window carries the
// entry's icon.

class QApplication;

namespace orvane {

// Call right after the application is made, before any window exists.
void TakeDesktopIdentity(QApplication& app);

}  // namespace orvane
