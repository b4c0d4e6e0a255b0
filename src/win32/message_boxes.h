#pragma once
// The window's boxes: the fixed messages (Help, About, the scan's warning) and the error box that
// shows whatever ended a handler. Every box is modal to the application: its owner is disabled
// while it is open, and its own message loop keeps the ticks, and the music, going.

#include <windows.h>

#include <string>

namespace orvane::win32 {

// The application's title from the executable's file name: without its folder, cut at its first
// '.', every character after the first in lower case ("MUSIC.PLAYER.EXE" gives "Music").
std::wstring ApplicationTitle(const std::wstring& executablePath);

// The title of this process's error boxes.
std::wstring ApplicationTitle();

// A box with `caption`, `text` (UTF-8, '\r' a line break), one OK button and no icon. A box
// due before the window is shown (the scan's warning) has no owner, so it sits on the screen's
// centre rather than over a window that is not there yet.
void ShowMessage(HWND owner, const std::string& caption, const std::string& text);

// The error box: error icon, OK, the application's title, and the text with the full stop
// the box adds.
void ShowError(HWND owner, const std::string& text);

}  // namespace orvane::win32
