#include "win32/playlist_dialog.h"

#include <commdlg.h>

#include <vector>

#include "platform/wide_text.h"
#include "texts/app_texts.h"

namespace orvane::win32 {

namespace {

// Each entry is its description and its pattern, each ended by a NUL; a second NUL ends them.
std::wstring Filter() {
  std::wstring filter;
  for (const auto& [description, pattern] :
       {std::pair{text::kTextFilesFilter, "*.txt"}, std::pair{text::kAllFilesFilter, "*.*"}}) {
    filter += wide_text::WideFromName(description);
    filter += L'\0';
    filter += wide_text::WideFromName(pattern);
    filter += L'\0';
  }
  return filter;
}

// Room for the longest path the wide API takes.
constexpr DWORD kPathRoom = 32768;

}  // namespace

PlaylistDialog::PlaylistDialog(Kind kind, std::wstring startFolder)
    : kind_(kind), startFolder_(std::move(startFolder)) {}

std::optional<std::string> PlaylistDialog::Choose(HWND owner) {
  const std::wstring filter = Filter();
  std::vector<wchar_t> file(kPathRoom, L'\0');
  lastFile_.copy(file.data(), kPathRoom - 1);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = lastFilter_;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = kPathRoom;
  dialog.lpstrInitialDir = lastFile_.empty() ? startFolder_.c_str() : nullptr;
  // The open dialog takes a name of a file that does not exist: the load itself reports it.
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (kind_ == Kind::kSave) dialog.Flags |= OFN_OVERWRITEPROMPT;
  const bool chosen =
      kind_ == Kind::kSave ? GetSaveFileNameW(&dialog) != 0 : GetOpenFileNameW(&dialog) != 0;
  if (!chosen || file[0] == L'\0') return std::nullopt;
  lastFile_ = file.data();
  lastFilter_ = dialog.nFilterIndex;
  return wide_text::NameFromWide(lastFile_);
}

}  // namespace orvane::win32
