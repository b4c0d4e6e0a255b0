// The Windows save: a temporary file beside the target (".<name>.<8 letters>.tmp"), written,
// flushed to the disk, then renamed over the target in one step by MoveFileExW, written through.
// Any failure removes the temporary file and leaves the former file whole. A target that is a
// folder, a device or a read-only file fails as access denied before anything is written; a
// link is written through (the file it leads to is replaced, the link stays). A new file gets
// the folder's default permissions, not the former file's. What a save cut short leaves (its
// temporary file) the next save of the same target removes: files of that name, unchanged for
// ten seconds and held open by no running save (which shares its temporary file with nobody).
#include "platform/atomic_write.h"

#include <windows.h>

#include <algorithm>
#include <random>

#include "platform/file_system.h"
#include "platform/real_path.h"
#include "platform/wide_text.h"
#include "platform/windows_error.h"

namespace orvane::fs {

namespace {

using wide_text::WideFromName;

constexpr std::size_t kLetters = 8;

// Eight letters that make the temporary file's name our own.
std::string RandomLetters() {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> letter(0, 25);
  std::string letters(kLetters, 'a');
  for (char& c : letters) c = static_cast<char>('a' + letter(random));
  return letters;
}

// How long a leftover temporary file must have been unchanged before a save removes it.
constexpr ULONGLONG kLeftoverAge = 10ULL * 10'000'000;  // in 100 ns ticks

// True when `entry` is a temporary file of a save of `name`: ".<name>.<8 letters>.tmp".
bool IsTemporaryOf(const std::string& entry, const std::string& name) {
  const std::string head = "." + name + ".";
  if (entry.size() != head.size() + kLetters + 4 || entry.rfind(head, 0) != 0 ||
      entry.compare(entry.size() - 4, 4, ".tmp") != 0)
    return false;
  return std::all_of(entry.begin() + head.size(), entry.end() - 4,
                     [](char c) { return c >= 'a' && c <= 'z'; });
}

// Removes what saves of `target` cut short left beside it.
void RemoveLeftovers(const std::string& folder, const std::string& name) {
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileW(WideFromName(Join(folder, "." + name + ".*.tmp")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const ULARGE_INTEGER nowTicks{{now.dwLowDateTime, now.dwHighDateTime}};
  do {
    const ULARGE_INTEGER written{
        {found.ftLastWriteTime.dwLowDateTime, found.ftLastWriteTime.dwHighDateTime}};
    const std::string entry = wide_text::NameFromWide(found.cFileName);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !IsTemporaryOf(entry, name) ||
        nowTicks.QuadPart < written.QuadPart + kLeftoverAge)
      continue;
    // A running save holds its file open unshared: that one is not removed.
    DeleteFileW(WideFromName(Join(folder, entry)).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// The temporary file, created new beside `target` and opened for writing: ".<name>.<8
// letters>.tmp".
HANDLE CreateTemporary(const std::string& target, std::string& temporary) {
  const std::string folder = FolderOf(target);
  const std::string name = target.substr(target.find_last_of("/\\") + 1);
  while (true) {
    temporary = Join(folder, "." + name + "." + RandomLetters() + ".tmp");
    const HANDLE file = CreateFileW(WideFromName(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (GetLastError() != ERROR_FILE_EXISTS) ThrowLastWindowsError();
  }
}

// Writes all of `contents`; a write that takes fewer bytes than given without an error of its
// own is a full disk.
void WriteAll(HANDLE file, const std::string& contents) {
  constexpr std::size_t kChunk = 1u << 30;
  for (std::size_t at = 0; at < contents.size();) {
    const auto asked = static_cast<DWORD>(std::min(contents.size() - at, kChunk));
    DWORD written = 0;
    if (!WriteFile(file, contents.data() + at, asked, &written, nullptr)) ThrowLastWindowsError();
    if (written == 0) throw FileError(file_code::kDiskFull);
    at += written;
  }
}

// What a save replaces: for a link, the file it leads to, so the link stays. A target that is
// there and is no file we may replace (a folder, a device, a read-only file) fails as access
// denied before anything is written.
std::string Destination(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromName(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return path;
    ThrowWindowsError(error);
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) !=
      0)
    throw FileError(file_code::kAccessDenied);
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  const std::string real = RealPath(path);
  const DWORD realAttributes = GetFileAttributesW(WideFromName(real).c_str());
  if (realAttributes == INVALID_FILE_ATTRIBUTES ||
      (realAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
    throw FileError(file_code::kAccessDenied);
  return real;
}

}  // namespace

void WriteFileAtomically(const std::string& path, const std::string& contents) {
  const std::string target = Destination(path);
  RemoveLeftovers(FolderOf(target), target.substr(target.find_last_of("/\\") + 1));
  std::string temporary;
  const HANDLE file = CreateTemporary(target, temporary);
  DWORD failure = 0;
  try {
    WriteAll(file, contents);
    if (!FlushFileBuffers(file)) ThrowLastWindowsError();
  } catch (const FileError&) {
    CloseHandle(file);
    DeleteFileW(WideFromName(temporary).c_str());
    throw;
  }
  if (!CloseHandle(file)) failure = GetLastError();
  // One rename puts the new file in the old one's place, or leaves the old one as it was; the
  // rename itself is written through before it returns.
  if (failure == 0 && !MoveFileExW(WideFromName(temporary).c_str(), WideFromName(target).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    failure = GetLastError();
  if (failure != 0) {
    DeleteFileW(WideFromName(temporary).c_str());
    ThrowWindowsError(failure);
  }
}

// A save here never writes a file in place (the rename is the only way in), so no save cut short
// leaves a half-written file whose former contents wait to be put back.
std::vector<KeptCopy> RestoreInterruptedSaves(const std::optional<std::string>&) {
  return {};
}

}  // namespace orvane::fs
