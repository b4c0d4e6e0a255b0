#pragma once
// Track sizes for a batch of names (a loaded list, a group): the Music folder is found and
// opened once for the whole batch, and each track is opened below it with the kernel keeping
// the lookup inside Music, in three system calls. A name in another case than its file is
// matched against folder listings read and folded once per batch. Whatever this fast path
// cannot settle (a link that leaves the folder or is absolute, an old kernel, any failure) goes
// the way of GameFolder::TrackSize, so results and errors are always the same as its.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "library/game_folder.h"
#include "library/track_names.h"

namespace orvane {

class TrackLookup {
 public:
  explicit TrackLookup(GameFolder game);
  ~TrackLookup();
  TrackLookup(const TrackLookup&) = delete;
  TrackLookup& operator=(const TrackLookup&) = delete;

  // As GameFolder::TrackSize: the size of the track's file, or FileError.
  std::uint64_t TrackSize(const TrackName& name);

 private:
  // A folder's names, and each folded name with the entry it stands for (the smallest by bytes
  // among several that are the same ignoring case).
  struct Names {
    std::set<std::string> exact;
    std::map<std::string, std::string> folded;
    // The entry `name` denotes: itself when it is there, else its match ignoring case.
    std::optional<std::string> Find(const std::string& name) const;
  };

  std::optional<std::uint64_t> SizeBelowMusic(const std::string& relative, bool& missing);
  const Names& Listing(const std::string& folderBelowMusic, bool foldersOnly);

  const GameFolder game_;  // its own copy: a batch may outlive the caller's temporary
  std::string music_;      // the Music folder's path, "" when there is none
  int musicFd_ = -1;       // opened once; -1 when the fast path is not to be had
  std::map<std::string, Names> listings_;
};

}  // namespace orvane
