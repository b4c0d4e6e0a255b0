/*
 * Makes the same fixture trees through the Windows API. Paths travel as UTF-8 in std::string and
 * are widened just before a Windows or filesystem call, and found names are turned back to UTF-8.
 */
#include <windows.h>

#include <filesystem>
#include <stdexcept>

#include "support/library_fixture.h"

namespace orvane::test {

namespace stdfs = std::filesystem;

namespace {

std::wstring Wide(const std::string& utf8) {
  // Going through std::u8string makes the path decode the bytes as UTF-8; from a plain std::string
  // it would use the active code page and garble non-ASCII names.
  return stdfs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::string Utf8(const wchar_t* wide) {
  const std::u8string text = stdfs::path(wide).u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

void MakeFifo(const std::string& path) {
  throw std::runtime_error("Windows folders hold no FIFO: " + path);
}

void BuildTree(const TempDir& game, const std::vector<FixtureEntry>& entries) {
  for (const FixtureEntry& entry : entries) {
    const std::string path = game.At(entry.path);
    stdfs::create_directories(stdfs::path(Wide(path)).parent_path());
    switch (entry.kind) {
      case EntryKind::kFile:
        game.WriteFile(entry.path, entry.contents);
        break;
      case EntryKind::kFolder:
        game.MakeFolder(entry.path);
        break;
      case EntryKind::kLink: {
        std::wstring target = Wide(entry.contents);
        // Windows stores the target as given, and a relative one with forward slashes does not
        // resolve: "../abc" has to become "..\abc".
        for (wchar_t& c : target)
          if (c == L'/') c = L'\\';
        // A Windows link is made as a folder link or a file link, so the target is examined first,
        // from the link's own folder (an absolute target replaces that folder in the join). A
        // target folder must therefore come earlier in the table; one not there yet gives a file
        // link.
        const bool isFolder = stdfs::is_directory(stdfs::path(Wide(path)).parent_path() / target);
        if (!CreateSymbolicLinkW(Wide(path).c_str(), target.c_str(),
                                 (isFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                     SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
          throw std::runtime_error("cannot link " + path);
        break;
      }
      case EntryKind::kFifo:
        MakeFifo(path);
        break;
    }
  }
}

void WriteTracks(const TempDir& game, const std::vector<std::string>& names, std::size_t bytes) {
  for (const std::string& name : names)
    game.WriteFile("Music/" + name.substr(0, 3) + "/" + name + ".raw", Bytes(bytes));
}

std::vector<std::string> ReaddirNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Wide(folder + "/*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already filled `found`, so the body runs before the first FindNextFileW.
  do {
    const std::string name = Utf8(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

}  // namespace orvane::test
