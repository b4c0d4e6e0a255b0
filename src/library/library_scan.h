#pragma once
// The one scan of the Music folder at start-up: one group per subfolder, one track per
// "*.raw" entry of it that is not a folder, everything in the order fs::ListFolder enumerates
// (the game's file system's name order). The scan itself sorts nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "library/game_folder.h"
#include "library/track_names.h"

namespace orvane {

struct LibraryGroup {
  std::string name;               // the folder's name, as bytes
  std::vector<TrackName> tracks;  // in enumeration order
};

// A node of the library tree: a group, or one track of it (by index into Library).
struct LibraryNode {
  std::size_t group = 0;
  std::optional<std::size_t> track;  // none: the group itself
};

struct Library {
  std::vector<LibraryGroup> groups;  // in enumeration order

  // Groups and tracks together: the number of nodes of the library tree.
  std::size_t NodeCount() const;
};

// Scans the game folder's Music folder. A missing root or an unreadable folder simply
// contributes nothing; the scan never fails.
Library ScanLibrary(const GameFolder& game);

// Fewer nodes than this, and the user is told the player is probably not in the game folder.
inline constexpr std::size_t kMinimumLibraryNodes = 20;

}  // namespace orvane
