/*
 * Builds the window's buttons, panels and labels and picks the font each is drawn in. Captions are
 * measured in the window's font: a button has a fixed size, so its font gives way, while a label
 * grows instead. The panel class has to be registered before MakePanel is called. Controls only
 * borrow their fonts, so the WindowFonts object must outlive them.
 */
#include "win32/controls.h"

#include <algorithm>

#include "platform/wide_text.h"

namespace orvane::win32 {

namespace {

using wide_text::WideFromName;

constexpr wchar_t kPanelClass[] = L"TPanel";
constexpr int kLabelHeight = 13;

SIZE TextExtent(HDC dc, HFONT font, const std::wstring& text) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, old);
  return extent;
}

// Controls send their news to their direct parent, which for the tree and the list is a panel. The
// window's answer is returned, so the control gets it as if it had asked the window itself.
LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY || message == WM_COMMAND)
    return SendMessageW(GetParent(window), message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

HINSTANCE InstanceOf(HWND window) {
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
}

}  // namespace

WindowFonts::WindowFonts() {
  HDC screen = GetDC(nullptr);
  // A negative height asks for the height of the characters without the internal leading. At 96
  // dots per inch, 8 points give 8 * 96 / 72, rounded to 11, so -11.
  const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  font_ = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

WindowFonts::~WindowFonts() {
  for (const auto& [text, font] : narrow_) DeleteObject(font);
  DeleteObject(font_);
}

// The search goes by text alone, so a text must come with the same room each time; SetCaption
// passes one constant. Only narrowed fonts are kept: a caption that fits is measured again at each
// call.
HFONT WindowFonts::Fitting(HDC dc, const std::wstring& text, int room) {
  for (const auto& [fitted, font] : narrow_)
    if (fitted == text) return font;
  const SIZE extent = TextExtent(dc, font_, text);
  if (extent.cx <= room) return font_;
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  LOGFONTW narrower{};
  GetObjectW(font_, sizeof narrower, &narrower);
  // The average width shrinks in proportion: 5 pixels, with room for 67 and a text of 100, give
  // 335 / 100, so 3. At least 1, because 0 would let the system choose the width itself.
  narrower.lfWidth = std::max<LONG>(1, metrics.tmAveCharWidth * room / extent.cx);
  HFONT font = CreateFontIndirectW(&narrower);
  narrow_.emplace_back(text, font);
  return font;
}

void RegisterPanelClass(HINSTANCE instance) {
  WNDCLASSEXW panel{};
  panel.cbSize = sizeof panel;
  panel.lpfnWndProc = PanelProc;
  panel.hInstance = instance;
  panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  panel.lpszClassName = kPanelClass;
  RegisterClassExW(&panel);
}

HWND MakeButton(HWND parent, WindowFonts& fonts, int id, const char* caption, int left, int top) {
  HWND button = CreateWindowExW(
      0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | BS_PUSHBUTTON, left,
      top, kButtonWidth, kButtonHeight, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      InstanceOf(parent), nullptr);
  SetCaption(button, fonts, caption);
  return button;
}

void SetCaption(HWND button, WindowFonts& fonts, const char* caption) {
  const std::wstring text = WideFromName(caption);
  SetWindowTextW(button, text.c_str());
  std::wstring shown;
  // Measures what is drawn: "Stop && Clear list" counts as "Stop & Clear list", while the button
  // itself keeps both signs.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] == L'&') ++i;
    shown += text[i];
  }
  // The room inside the button's edges.
  constexpr int kRoom = kButtonWidth - 8;
  HDC dc = GetDC(button);
  HFONT font = fonts.Fitting(dc, shown, kRoom);
  ReleaseDC(button, dc);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

HWND MakePanel(HWND parent) {
  // Created with no size; nothing of it shows until the layout moves it into place.
  return CreateWindowExW(0, kPanelClass, L"",
                         WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                         parent, nullptr, InstanceOf(parent), nullptr);
}

HWND MakeLabel(HWND panel, const WindowFonts& fonts, const char* caption, int left, int width) {
  const std::wstring text = WideFromName(caption);
  HDC dc = GetDC(panel);
  const SIZE extent = TextExtent(dc, fonts.Window(), text);
  ReleaseDC(panel, dc);
  HWND label =
      CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, left, 0,
                      std::max<int>(width, extent.cx), std::max<int>(kLabelHeight, extent.cy),
                      panel, nullptr, InstanceOf(panel), nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.Window()), FALSE);
  return label;
}

}  // namespace orvane::win32
