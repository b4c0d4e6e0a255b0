#pragma once
// How the desktop knows the player's window for the installed desktop entry: the Wayland app_id
// and the X11 WM_CLASS both name the entry, and the window carries the entry's icon.

class QApplication;

namespace orvane {

// Call right after the application is made, before any window exists.
void TakeDesktopIdentity(QApplication& app);

}  // namespace orvane
