/*
 * Finds where a path leads by opening it and asking Windows for the handle's final path, then
 * turns the answer into the program's own form. The throwing form does the work here, and the
 * optional one turns its FileError into no result.
 */
#include "platform/real_path.h"

#include <windows.h>

#include <vector>

#include "platform/file_error.h"
#include "platform/wide_text.h"
#include "platform/windows_error.h"
#include "platform/windows_path.h"

namespace orvane::fs {

std::string PathFromSystem(std::wstring_view path) {
  std::wstring plain(path);
  // The UNC prefix (8 characters) is tested first, because it also begins with the shorter one (4
  // characters).
  if (plain.rfind(L"\\\\?\\UNC\\", 0) == 0)
    plain = L"\\\\" + plain.substr(8);
  else if (plain.rfind(L"\\\\?\\", 0) == 0)
    plain = plain.substr(4);
  for (wchar_t& c : plain)
    if (c == L'\\') c = L'/';
  return wide_text::NameFromWide(plain);
}

std::optional<std::string> TryRealPath(const std::string& path) {
  try {
    return RealPath(path);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

std::string RealPath(const std::string& path) {
  // Opened for no access at all, folders too (backup semantics), only to ask where it leads.
  const HANDLE handle = CreateFileW(wide_text::WideFromName(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastWindowsError();
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD length = 0;
  while (true) {
    length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success the length leaves out the terminating null, so it is below the buffer's size; a
    // failure gives 0 and ends the loop too. Otherwise it is the size needed, and the call is
    // repeated.
    if (length < buffer.size()) break;
    buffer.resize(length + 1);
  }
  // Saved before CloseHandle, which may change the last error.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (length == 0) ThrowWindowsError(error);
  return PathFromSystem(std::wstring_view(buffer.data(), length));
}

std::size_t LongestNameBytes() {
  // 255 UTF-16 code units, each of which takes at most three bytes of UTF-8.
  return 255 * 3;
}

}  // namespace orvane::fs
