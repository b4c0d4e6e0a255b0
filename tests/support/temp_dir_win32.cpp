#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "support/temp_dir.h"

namespace orvane::test {

namespace stdfs = std::filesystem;

namespace {

// Paths are UTF-8 with '/' in the program: std::filesystem takes a narrow string in the ANSI
// code page, so every path crosses as UTF-8 explicitly.
stdfs::path PathOf(const std::string& utf8) {
  return stdfs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const stdfs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

TempDir::TempDir() {
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> letter(0, 25);
  while (true) {
    std::string name = "orvane-test-";
    for (int i = 0; i < 8; ++i) name += static_cast<char>('a' + letter(random));
    const stdfs::path folder = stdfs::temp_directory_path() / name;
    if (stdfs::create_directory(folder)) {
      path_ = Utf8Of(stdfs::canonical(folder));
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
  return At(relative);
}

std::string Bytes(std::size_t bytes) {
  return std::string(bytes, '\0');
}

bool Age(const std::string& path, int seconds) {
  const HANDLE file =
      CreateFileW(PathOf(path).c_str(), FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks{{now.dwLowDateTime, now.dwHighDateTime}};
  ticks.QuadPart -= static_cast<ULONGLONG>(seconds) * 10'000'000;  // 100 ns ticks
  const FILETIME then{ticks.LowPart, ticks.HighPart};
  const bool done = SetFileTime(file, nullptr, &then, &then) != 0;
  CloseHandle(file);
  return done;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  const stdfs::path root = PathOf(folder);
  if (!stdfs::exists(root)) return files;
  for (const auto& entry : stdfs::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.push_back(Utf8Of(stdfs::relative(entry.path(), root)));
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(PathOf(folder)))
    names.push_back(Utf8Of(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadBinaryFile(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace orvane::test
