#pragma once
// Track sizes for a batch of names (a loaded list, a group): the Music folder is found and
// opened once for the whole batch, and each track is opened below it with the kernel keeping
// the lookup inside Music, in three system calls. A name in another case than its file is
// matched against folder listings read and folded once per batch, and each group's folder is
// settled once: a batch whose names are all in another case than their folders goes straight to
// the listing, without first trying a path that cannot be there. Whatever this fast path
// cannot settle (a link that leaves the folder or is absolute, an old kernel, any failure) goes
// the way of GameFolder::TrackSize, so results and errors are always the same as its.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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
  // A folder's names by their folded form: for each, the entry it stands for (the smallest by
  // bytes among several that are the same ignoring case), and the others of those several.
  struct Names {
    struct Match {
      std::string smallest;
      std::vector<std::string> others;
    };
    std::unordered_map<std::string, Match> folded;
    // The entry `name` denotes: itself when it is there, else its match ignoring case; nullptr
    // when there is none.
    const std::string* Find(const std::string& name) const;
  };

  // A group's folder below Music as the batch found it, with its tracks' listing once read.
  struct GroupFolder {
    const std::string* folder = nullptr;  // nullptr: no folder of that name in any case
    bool asNamed = false;                 // the folder's name is the group's, byte for byte
    const Names* tracks = nullptr;
  };

  // The size of `file` in a group's folder: `folder`, a listing's entry, or where the listing
  // has none, the folder the group names. `missing`: the lookup failed with ENOENT.
  std::optional<std::uint64_t> SizeBelowMusic(const std::string* folder, const std::string& group,
                                              const std::string& file, bool& missing);
  // `folder` (a listing's entry) opened below Music, or -1 with groupErrno_.
  int GroupFd(const std::string& folder);
  const Names& Listing(const std::string& folderBelowMusic, bool foldersOnly);
  GroupFolder& FolderOfGroup(const std::string& group);

  const GameFolder game_;  // its own copy: a batch may outlive the caller's temporary
  std::string music_;      // the Music folder's path, "" when there is none
  int musicFd_ = -1;       // opened once; -1 when the fast path is not to be had
  std::map<std::string, Names> listings_;
  std::map<std::string, GroupFolder, std::less<>> groups_;          // by the group as names give it
  std::pair<const std::string, GroupFolder>* lastGroup_ = nullptr;  // the last one asked for
  // The group folder the last names were in, opened as a path: its tracks are opened below it,
  // one component each. A batch holds this one at most besides the Music folder's.
  int groupFd_ = -1;
  const std::string* groupFdFolder_ = nullptr;
  int groupErrno_ = 0;
  std::string relative_;  // the path being opened below Music, kept to spare an allocation
};

}  // namespace orvane
