#include "library/track_lookup.h"

namespace orvane {

// The file system finds names in any case itself, and nothing keeps a lookup below a folder the
// way Linux's openat2 does: every track goes the way of GameFolder::TrackSize, which holds it to
// the Music folder by its real path.
TrackLookup::TrackLookup(GameFolder game) : game_(std::move(game)), user_(0) {}

TrackLookup::~TrackLookup() = default;

std::uint64_t TrackLookup::TrackSize(const TrackName& name) {
  return game_.TrackSize(name);
}

}  // namespace orvane
