/*
 * Both box functions end in a blocking MessageBoxW call. They turn UTF-8 text into wide text with
 * uniform line breaks and pass on the owner only if that window is visible. The error box adds its
 * full stop before the conversion and takes its title from the running executable's path.
 */
#include "win32/message_boxes.h"

#include <string_view>

#include "platform/wide_text.h"
#include "texts/shown_text.h"

namespace orvane::win32 {

namespace {

using wide_text::WideFromName;

// A message's text for the box: each line break ('\r', '\n' or both) made the "\r\n" that a
// message box breaks a line at.
std::wstring ShownMessage(std::string_view bytes) {
  const std::wstring text = WideFromName(bytes);
  std::wstring shown;
  shown.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\r' && text[i] != L'\n') {
      shown += text[i];
      continue;
    }
    // A "\r\n" pair counts as one break, while "\r\r" gives two and so a blank line.
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    shown += L"\r\n";
  }
  return shown;
}

HWND OwnerShown(HWND owner) {
  return owner != nullptr && IsWindowVisible(owner) ? owner : nullptr;
}

}  // namespace

std::wstring ApplicationTitle(const std::wstring& executablePath) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
  // the name.
  std::wstring name = executablePath.substr(executablePath.find_last_of(L"\\/:") + 1);
  name = name.substr(0, name.find(L'.'));
  if (name.size() > 1) CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
  return name;
}

std::wstring ApplicationTitle() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer's size means the path was cut off, so the call is repeated with
    // twice the room.
    if (length < path.size()) {
      path.resize(length);
      return ApplicationTitle(path);
    }
    path.resize(path.size() * 2);
  }
}

void ShowMessage(HWND owner, const std::string& caption, const std::string& text) {
  MessageBoxW(OwnerShown(owner), ShownMessage(text).c_str(), WideFromName(caption).c_str(),
              MB_OK | MB_APPLMODAL);
}

void ShowError(HWND owner, const std::string& text) {
  MessageBoxW(OwnerShown(owner), ShownMessage(WithFullStop(text)).c_str(),
              ApplicationTitle().c_str(), MB_OK | MB_ICONERROR | MB_APPLMODAL);
}

}  // namespace orvane::win32
