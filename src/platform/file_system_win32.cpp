#include "platform/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "platform/path_resolution.h"
#include "platform/wide_text.h"
#include "platform/windows_error.h"
#include "platform/windows_path.h"

namespace orvane::fs {

namespace {

using wide_text::NameFromWide;
using wide_text::WideFromName;

bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Reads the entries of `folder` into `entries`, in the order the file system gives them;
// returns 0, or the system's error of beginning the search. An error in the middle of the
// search ends it with what was read so far.
DWORD ReadFolder(const std::string& folder, std::vector<DirEntry>& entries) {
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW(WideFromName(Join(folder, "*")).c_str(), FindExInfoBasic, &found,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return GetLastError();
  do {
    if (IsDotOrDotDot(found.cFileName)) continue;
    // A link to a folder carries the folder attribute too.
    entries.push_back(
        {NameFromWide(found.cFileName), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 0;
}

// A component of a relative path: no empty, "." or ".." component, and none the system would
// read as something else than one name (a separator, a drive or stream colon, a wildcard, a
// control character), nor one it would change (trailing dots and spaces are dropped by the
// system, so "abc." would open "abc").
bool IsPlainName(const std::string& part) {
  if (part.empty() || part == "." || part == "..") return false;
  if (part.back() == '.' || part.back() == ' ') return false;
  return std::none_of(part.begin(), part.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos;
  });
}

// The entry of `folder` that `name` denotes, as the file system spells it: the file system
// matches names without regard to case itself, and holds no two that differ in case alone.
// False when there is none (or, with `needFolder`, when it is no folder).
bool FindEntry(const std::string& folder, const std::string& name, bool needFolder,
               std::string& spelt) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(WideFromName(Join(folder, name)).c_str(), FindExInfoBasic,
                                         &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY)
      return false;
    ThrowWindowsError(error);
  }
  FindClose(search);
  if (needFolder && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  spelt = NameFromWide(found.cFileName);
  return true;
}

// The name in the upper case the file system compares names by.
std::wstring UpperCase(const std::wstring& name) {
  if (name.empty()) return name;
  const int length = static_cast<int>(name.size());
  std::wstring upper(name.size(), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), length, upper.data(), length,
                nullptr, nullptr, 0);
  return upper;
}

}  // namespace

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  // The root of a drive ("C:/") or of the current drive ("/") keeps its separator.
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromName(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<DirEntry> ListFolderUnordered(const std::string& folder) {
  std::vector<DirEntry> entries;
  ReadFolder(folder, entries);
  return entries;
}

std::vector<DirEntry> ListFolder(const std::string& folder) {
  // The file system's own order is the game's order.
  return ListFolderUnordered(folder);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const std::wstring wideA = WideFromName(a), wideB = WideFromName(b);
  return CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                              static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

std::string FoldedName(const std::string& name) {
  // An ASCII name's upper case is plain a-z to A-Z: the same key, without the round trip
  // through UTF-16 (track names nearly always are ASCII).
  if (std::all_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string folded = name;
    for (char& c : folded)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folded;
  }
  return NameFromWide(UpperCase(WideFromName(name)));
}

std::string ResolveIgnoringCase(const std::string& base, const std::string& relative) {
  return resolution::Resolve(base, relative, false);
}

std::string ResolveFolderIgnoringCase(const std::string& base, const std::string& relative) {
  return resolution::Resolve(base, relative, true);
}

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
  // Others may go on reading and writing the file while we read it.
  const HANDLE file = CreateFileW(WideFromName(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowLastWindowsError();
  // A device ("CON", "NUL", a named pipe) is no file to read: access denied, as for a folder.
  LARGE_INTEGER size;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    throw FileError(file_code::kAccessDenied);
  }
  if (!GetFileSizeEx(file, &size)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    ThrowWindowsError(error);
  }
  // The C runtime's descriptor owns the handle from here: it is what this class keeps.
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(file);
    throw FileError(file_code::kTooManyOpenFiles);
  }
  size_ = static_cast<std::uint64_t>(size.QuadPart);
}

ReadOnlyFile::~ReadOnlyFile() {
  _close(fd_);
}

void ReadOnlyFile::ReadExactly(void* into, std::uint64_t count) {
  // Reads in chunks a single ReadFile call can always take.
  constexpr std::uint64_t kChunk = 1u << 30;
  const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  auto* at = static_cast<char*>(into);
  while (count > 0) {
    DWORD got = 0;
    if (!ReadFile(file, at, static_cast<DWORD>(std::min(count, kChunk)), &got, nullptr))
      ThrowLastWindowsError();
    if (got == 0) throw FileError(file_code::kReadBeyondEnd);
    at += got;
    count -= got;
  }
}

std::string CurrentFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) ThrowLastWindowsError();
    if (length < buffer.size()) return PathFromSystem(std::wstring_view(buffer.data(), length));
    buffer.resize(length);
  }
}

namespace resolution {

bool IsPlainPart(const std::string& part) {
  return IsPlainName(part);
}

std::optional<std::string> FindEntry(const std::string& folder, const std::string& name,
                                     bool needFolder) {
  std::string spelt;
  if (!fs::FindEntry(folder, name, needFolder, spelt)) return std::nullopt;
  return spelt;
}

}  // namespace resolution

}  // namespace orvane::fs
