/*
 * Builds game folders on disk through POSIX calls and reads a folder's names back. Regular files
 * and folders go through TempDir by their relative path, while links and FIFOs are made by system
 * calls on the full path, and a failure of either throws.
 */
#include "support/library_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace orvane::test {

namespace stdfs = std::filesystem;

void MakeFifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("cannot make fifo " + path);
}

void BuildTree(const TempDir& game, const std::vector<FixtureEntry>& entries) {
  for (const FixtureEntry& entry : entries) {
    const std::string path = game.At(entry.path);
    stdfs::create_directories(stdfs::path(path).parent_path());
    switch (entry.kind) {
      case EntryKind::kFile:
        game.WriteFile(entry.path, entry.contents);
        break;
      case EntryKind::kFolder:
        game.MakeFolder(entry.path);
        break;
      case EntryKind::kLink:
        // The target is stored as text and not looked up, so a link may dangle or stand before its
        // target in the table.
        if (symlink(entry.contents.c_str(), path.c_str()) != 0)
          throw std::runtime_error("cannot link " + path);
        break;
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
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty list as an empty one.
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

}  // namespace orvane::test
