#pragma once
// How the desktop knows the player's window for the installed desktop entry: the Wayland app_id
// names the entry, the X11 WM_CLASS is the entry's StartupWMClass, and the window carries the
// entry's icon.

namespace orvane {

// Call right after the application is made, before any window exists.
void TakeDesktopIdentity();

// Gives every window of the application the entry's icon. Reading the icon's images loads Qt's
// image format plugins, which costs more than drawing the window: the window calls this once it
// has been drawn. A Wayland desktop takes the icon from the entry named by the app_id anyway.
void ShowDesktopIcon();

}  // namespace orvane
