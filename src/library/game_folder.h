#pragma once
// The game folder: the folder that was current when the player started. Every lookup of the
// library and of track files resolves against it, so nothing that changes the process's
// current folder later (a file dialog, say) moves where tracks are found.

#include <cstdint>
#include <string>

#include "library/track_names.h"

namespace orvane {

class GameFolder {
 public:
  explicit GameFolder(std::string absolutePath);

  const std::string& path() const { return path_; }

  // The Music folder, found whatever the case of its name; "" when there is none.
  std::string MusicFolder() const;

  // The absolute path of a track's file, located by LocateTrack and resolved ignoring case.
  // A name from outside (a play-list file) cannot reach outside the Music folder: a name with a
  // '/' or a NUL, or whose location resolves (through links) outside the Music folder, throws
  // FileError(kInvalidFilename). A missing group folder throws kInvalidFilename, a missing file
  // kFileNotFound, a missing Music folder kFolderNotFound.
  std::string TrackPath(const TrackName& name) const;

  // Opens the track read-only and returns its size in bytes (what the play list's total adds).
  // A location that is not a regular file fails at once: a folder as access denied, a FIFO or
  // a device as kNotAFile.
  std::uint64_t TrackSize(const TrackName& name) const;

 private:
  std::string path_;
};

}  // namespace orvane
