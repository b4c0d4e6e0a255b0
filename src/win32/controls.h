#pragma once
// The window's controls as the layout wants them: fixed places and sizes, the window's font,
// panels that hand their controls' news to the window, and captions that always fit.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace orvane::win32 {

inline constexpr int kButtonWidth = 75;
inline constexpr int kButtonHeight = 25;

// The window's font, "MS Sans Serif" at 8 points (or the system's stand-in for it), and the
// narrower ones made for captions that would not fit in it, each once. All are released with it.
class WindowFonts {
 public:
  WindowFonts();
  ~WindowFonts();
  WindowFonts(const WindowFonts&) = delete;
  WindowFonts& operator=(const WindowFonts&) = delete;

  HFONT Window() const { return font_; }
  // The window's font when `text` fits in `room` pixels with it, else a narrower one.
  HFONT Fitting(HDC dc, const std::wstring& text, int room);

 private:
  HFONT font_;
  std::vector<std::pair<std::wstring, HFONT>> narrow_;
};

// Registers the panels' window class (once per process): a plain area in the button-face
// colour with no bevel, which hands what its controls tell it (a double-click in the tree) to
// the window it lies in.
void RegisterPanelClass(HINSTANCE instance);

// A push button of the layout's size at `left`, `top`.
HWND MakeButton(HWND parent, WindowFonts& fonts, int id, const char* caption, int left, int top);

// Sets a button's caption ("&&" shows as one '&'); one that would not fit in the window's font
// is drawn in a narrower one rather than cut off.
void SetCaption(HWND button, WindowFonts& fonts, const char* caption);

// A panel at the window's left edge, to be placed by the window's layout.
HWND MakePanel(HWND parent);

// A label at `left` on top of its panel, as wide as its text needs and at least `width`: a
// stand-in font that is wider must not cut the caption off.
HWND MakeLabel(HWND panel, const WindowFonts& fonts, const char* caption, int left, int width);

}  // namespace orvane::win32
