/*
 * Sums up a library node, asking the game folder for each measured track's size afresh; a
 * FileError is counted, not passed to the caller.
 */
#include "library/node_length.h"

#include "platform/file_error.h"

namespace orvane {

namespace {

void Measure(const GameFolder& game, const TrackName& name, NodeLength& length) {
  try {
    length.bytes += game.TrackSize(name);
  } catch (const FileError& error) {
    // Only the first failure finds 0 here and stores its code: after two, unopened is 2 and
    // firstError still the first's.
    if (length.unopened++ == 0) length.firstError = error.code();
  }
}

}  // namespace

bool IsTransitionNode(const Library& library, const LibraryNode& node) {
  if (!node.track || node.group >= library.groups.size()) return false;
  const LibraryGroup& group = library.groups[node.group];
  return *node.track < group.tracks.size() &&
         !IsRegularTrack(group.name, group.tracks[*node.track]);
}

NodeLength MeasureNode(const GameFolder& game, const Library& library, const LibraryNode& node) {
  NodeLength length;
  if (node.group >= library.groups.size()) return length;
  const LibraryGroup& group = library.groups[node.group];
  if (node.track) {
    if (*node.track >= group.tracks.size()) return length;
    // A piece asked for by itself is measured too, so bytes can grow while tracks stays 0; in a
    // group it is only counted.
    ++(IsTransitionNode(library, node) ? length.transitions : length.tracks);
    Measure(game, group.tracks[*node.track], length);
    return length;
  }
  for (const TrackName& track : group.tracks) {
    if (!IsRegularTrack(group.name, track)) {
      ++length.transitions;
      continue;
    }
    ++length.tracks;
    Measure(game, track, length);
  }
  return length;
}

}  // namespace orvane
