#pragma once
// On a Wayland desktop whose compositor draws no window decorations (weston, GNOME Shell), Qt
// draws its own title bar, centres the caption in it and cuts it at the buttons, so the clock
// at its end is lost. There the player opens its window through XWayland instead, where the
// desktop draws the title bar itself. A compositor that offers to draw decorations
// (xdg-decoration) draws them on Wayland; a platform the user chose (QT_QPA_PLATFORM) is always
// kept.

namespace orvane {

// Call before the application is made: chooses the X11 platform in the case above.
void PreferServerDecorations();

// Whether the Wayland compositor of this session offers xdg-decoration; false when there is
// no Wayland compositor to ask.
bool CompositorDrawsDecorations();

}  // namespace orvane
