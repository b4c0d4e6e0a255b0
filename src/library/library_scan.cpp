#include "library/library_scan.h"

#include "platform/file_system.h"

namespace orvane {

std::size_t Library::NodeCount() const {
  std::size_t count = groups.size();
  for (const LibraryGroup& group : groups) count += group.tracks.size();
  return count;
}

Library ScanLibrary(const GameFolder& game) {
  Library library;
  const std::string root = game.MusicFolder();
  if (root.empty()) return library;
  for (const fs::DirEntry& entry : fs::ListFolder(root)) {
    if (!entry.isFolder) continue;
    LibraryGroup group{entry.name, {}};
    // One level only: folders inside a group are never entered, so a link loop cannot trap us.
    for (const fs::DirEntry& file : fs::ListFolder(root + "/" + entry.name)) {
      if (!file.isFolder && HasTrackExtension(file.name))
        group.tracks.push_back(TrackNameFromFile(file.name));
    }
    library.groups.push_back(std::move(group));
  }
  return library;
}

}  // namespace orvane
