#pragma once
// The play list: the ordered track names that Play works through, and the running total of
// their file sizes that the title turns into the list's playing time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/game_folder.h"
#include "library/track_lookup.h"
#include "library/track_names.h"
#include "platform/failure.h"
#include "platform/file_error.h"

namespace orvane {

struct Playlist {
  std::vector<TrackName> names;  // duplicates allowed, never sorted
  // Sum of the sizes of the entries added since the last clear. 64-bit: a list of more than
  // 4 GiB (13.5 hours) must not wrap to a wrong total.
  std::uint64_t TotalBytes = 0;

  void Clear();
};

// Appends `name`, then opens its file read-only and adds its size to TotalBytes. When the file
// cannot be opened the name stays listed, TotalBytes is unchanged and the FileError propagates.
void AddPlaylistItem(Playlist& list, const GameFolder& game, const TrackName& name);
// The same, one of a batch of names looked up together.
void AddPlaylistItem(Playlist& list, TrackLookup& lookup, TrackName name);
// The same, with a track that cannot be opened noted in `failures` instead of thrown.
void AddPlaylistItemNoting(Playlist& list, TrackLookup& lookup, TrackName name,
                           std::vector<Failure>& failures);

// The names a whole group adds: its tracks that are regular tracks of the group, sorted
// ascending ignoring case under the user's locale (ties by bytes, so the order is stable).
std::vector<TrackName> RegularTracksInOrder(const std::string& group,
                                            const std::vector<TrackName>& tracks);

// Add on a group: its regular tracks in the order above, each through AddPlaylistItem. A track
// that cannot be opened (gone since the scan, a FIFO, a folder) stays listed and the rest of the
// group is still added, as a loaded list's are. Returns the names that could not be opened, in
// order, each once.
std::vector<Failure> AddGroup(Playlist& list, const GameFolder& game, const std::string& group,
                              const std::vector<TrackName>& tracks);

// Adds every name through AddPlaylistItem; a name whose file cannot be opened stays listed and
// the rest are still added (used by Load list, so one missing track cannot truncate a list).
// Returns the names that could not be opened, in order.
std::vector<Failure> AddAllPlaylistItems(Playlist& list, const GameFolder& game,
                                         std::vector<TrackName> names);

}  // namespace orvane
