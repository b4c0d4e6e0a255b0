#pragma once
// What a node of the library tree amounts to, as its tool tip tells it before anything is added:
// a track's length, or what adding a group lists (its regular tracks and their length) and what
// it leaves out (its transition pieces). Files are measured as the play list measures them, from
// the name alone, at the moment of asking: the library keeps no sizes.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "library/game_folder.h"
#include "library/library_scan.h"

namespace orvane {

struct NodeLength {
  std::size_t tracks = 0;         // regular tracks: a group's, or 1 for a regular track's node
  std::size_t transitions = 0;    // transition pieces: a group's, or 1 for a piece's node
  std::uint64_t bytes = 0;        // the sizes of the regular tracks, or of the node's own track
  std::size_t unopened = 0;       // of the tracks measured, those whose file cannot be opened
  std::optional<int> firstError;  // the file error code of the first of them
};

// A track node whose name is not a regular track of its group: adding the group leaves it out.
bool IsTransitionNode(const Library& library, const LibraryNode& node);

// A group's regular tracks are measured and its transition pieces counted; a track node measures
// its own file. A node that is not in the library amounts to nothing.
NodeLength MeasureNode(const GameFolder& game, const Library& library, const LibraryNode& node);

}  // namespace orvane
