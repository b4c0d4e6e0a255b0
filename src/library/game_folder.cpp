#include "library/game_folder.h"

#include <cerrno>

#include "platform/file_system.h"
#include "platform/real_path.h"

namespace orvane {

namespace {

constexpr char kMusicFolder[] = "Music";
constexpr std::size_t kTrackExtensionBytes = 4;  // ".raw"

// Refuses a canonical `path` that is not below the canonical `root`.
void RequireInside(const std::string& root, const std::string& path) {
  const std::string prefix = root.back() == '/' ? root : root + "/";
  if (path.compare(0, prefix.size(), prefix) != 0) throw FileError(file_code::kInvalidFilename);
}

}  // namespace

GameFolder::GameFolder(std::string absolutePath) : path_(std::move(absolutePath)) {}

std::string GameFolder::MusicFolder() const {
  try {
    return fs::ResolveFolderIgnoringCase(path_, kMusicFolder);
  } catch (const FileError&) {
    return "";
  }
}

std::string GameFolder::TrackPath(const TrackName& name) const {
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    throw FileError(file_code::kInvalidFilename);
  const std::string root = MusicFolder();
  // The whole library gone (the game folder moved, a drive unplugged) is no fault of the name.
  if (root.empty()) throw FileError(file_code::kFolderNotFound);
  // No file system holds a name this long: the file is not looked for (nor its location built,
  // which for a name of many megabytes would take that much memory again), but its group
  // folder is, so the error is the one a lookup would give.
  if (name.size() + kTrackExtensionBytes > fs::LongestNameBytes()) {
    fs::ResolveFolderIgnoringCase(root, TrackGroup(name));
    ThrowErrno(ENAMETOOLONG);
  }
  // The library root is looked up as the scan finds it, so that where "Music" and "music" both
  // exist, tracks are taken from the folder that was listed.
  const TrackLocation where = LocateTrack(name);
  const std::string realRoot = fs::RealPath(root);
  // The group folder is held to the library before its file is looked for: through a group
  // folder linked from elsewhere, "File not found" against "Invalid filename" would tell a play
  // list whether a file exists outside the library.
  const std::string group = fs::RealPath(fs::ResolveFolderIgnoringCase(root, where.group));
  if (group != realRoot) RequireInside(realRoot, group);
  // The file must lie inside the library too, also after following links.
  const std::string found = fs::RealPath(fs::ResolveIgnoringCase(group, where.file));
  RequireInside(realRoot, found);
  return found;
}

std::uint64_t GameFolder::TrackSize(const TrackName& name) const {
  return fs::ReadOnlyFile(TrackPath(name)).Size();
}

}  // namespace orvane
