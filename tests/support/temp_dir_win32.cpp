/*
 * The Windows form of the temporary test folder: makes it under a random name, fills it and
 * removes it at the end. Paths are kept as UTF-8 strings with '/' and pass through PathOf on their
 * way to the system; PathText brings the folder's own path back.
 */
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "support/temp_dir.h"

namespace orvane::test {

namespace stdfs = std::filesystem;

// Paths are UTF-8 with '/' in the program: std::filesystem takes a narrow string in the ANSI
// code page, so every path crosses as UTF-8 explicitly.
stdfs::path PathOf(const std::string& utf8) {
  return stdfs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathText(const stdfs::path& path) {
  // The generic form uses '/' where Windows would give backslashes.
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

TempDir::TempDir() {
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> letter(0, 25);
  while (true) {
    std::string name = "orvane-test-";
    for (int i = 0; i < 8; ++i) name += static_cast<char>('a' + letter(random));
    const stdfs::path folder = stdfs::temp_directory_path() / name;
    // The result is false when the name is already taken, and the loop then draws another; other
    // failures throw.
    if (stdfs::create_directory(folder)) {
      // Resolving the path needs an existing folder, so it comes after the creation.
      path_ = PathText(stdfs::canonical(folder));
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only files behind; clear the attribute so they can go.
  for (auto it = stdfs::recursive_directory_iterator(PathOf(path_), ignored);
       it != stdfs::recursive_directory_iterator(); it.increment(ignored))
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  stdfs::remove_all(PathOf(path_), ignored);
}

std::string TempDir::At(const std::string& relative) const {
  return path_ + "/" + relative;
}

std::string TempDir::MakeFolder(const std::string& relative) const {
  stdfs::create_directories(PathOf(At(relative)));
  return At(relative);
}

std::string TempDir::WriteFile(const std::string& relative, const std::string& contents) const {
  const stdfs::path target = PathOf(At(relative));
  stdfs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + At(relative));
  // Returns the '/' form built by At, not the native path.
  return At(relative);
}

bool Age(const std::string& path, int seconds) {
  // Backup semantics are needed to open a folder, and the reparse point flag opens a link itself
  // instead of its target.
  const HANDLE file =
      CreateFileW(PathOf(path).c_str(), FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The two halves are joined to 64 bits so that the subtraction borrows across them. For 3
  // seconds, 30,000,000 ticks are taken off.
  ULARGE_INTEGER ticks{{now.dwLowDateTime, now.dwHighDateTime}};
  ticks.QuadPart -= static_cast<ULONGLONG>(seconds) * 10'000'000;  // 100 ns ticks
  const FILETIME then{ticks.LowPart, ticks.HighPart};
  // The null leaves the creation time as it is; access and write time are both set.
  const bool done = SetFileTime(file, nullptr, &then, &then) != 0;
  CloseHandle(file);
  return done;
}

}  // namespace orvane::test
