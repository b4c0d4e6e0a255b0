#pragma once
// Load list's and Save list's file dialogs: the system's own, with the filter
// "Text files (*.TXT)" / "All files(*.*)", no default extension (a name typed without one is
// used as typed), the read-only box hidden, resizable. Each remembers the file chosen and the
// filter entry selected by its last use that ended with OK, and opens with them the next time;
// the first time it opens in the game folder.

#include <windows.h>

#include <optional>
#include <string>

namespace orvane::win32 {

class PlaylistDialog {
 public:
  enum class Kind { kOpen, kSave };
  PlaylistDialog(Kind kind, std::wstring startFolder);

  // The path chosen, as UTF-8; none when the dialog was cancelled.
  std::optional<std::string> Choose(HWND owner);

 private:
  Kind kind_;
  std::wstring startFolder_;
  std::wstring lastFile_;
  DWORD lastFilter_ = 1;  // the dialogs count their filter entries from 1
};

}  // namespace orvane::win32
