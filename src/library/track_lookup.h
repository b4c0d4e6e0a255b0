#pragma once
// Track sizes for a batch of names (a loaded list, a group): the Music folder is found and
// opened once for the whole batch, each group's folder is opened below it once, with the kernel
// keeping the lookup inside Music, and each track is then taken with one call in that folder
// (no link followed, so it cannot lead anywhere else). A name in another case than its file is
// matched against folder listings read and folded once per batch, a group's listing from the
// folder that was opened; each group's folder is settled once: a batch whose names are all in
// another case than their folders goes straight to the listing, without first trying a path
// that cannot be there. Whatever this fast path cannot settle (a link, a file whose mode does
// not show that we may read it, an old kernel, any failure) is opened below its folder, and
// what that cannot settle goes the way of GameFolder::TrackSize, so results and errors are
// always the same as its.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/game_folder.h"
#include "library/track_names.h"
#include "platform/file_system.h"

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
  // A folder's entries as listed, indexed by a hash of their folded forms (names that are the
  // same ignoring case have the same hash), so that a listing is indexed without sorting or
  // copying names, and without an allocation per entry.
  struct Names {
    std::vector<fs::DirEntry> listed;
    std::vector<std::pair<std::size_t, std::size_t>> byHash;  // (hash, index into listed), sorted
    // The entry `name` denotes: itself when it is there, else the smallest by bytes among those
    // that are the same ignoring case; nullptr when there is none.
    const std::string* Find(const std::string& name) const;
  };
  static Names NamesOf(std::vector<fs::DirEntry> listed, bool foldersOnly);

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
  // Opens `relative` with the lookup kept below `dirFd` (as a track, or with `flags`).
  int OpenBelow(int dirFd, const std::string& relative);
  int OpenBelow(int dirFd, const std::string& relative, std::uint64_t flags);
  // `folder` (an entry of the Music folder's listing) opened below Music, or -1 with
  // groupErrno_.
  int GroupFd(const std::string& folder);
  const Names& Folders();
  const Names& TracksIn(const std::string& folder);
  GroupFolder& FolderOfGroup(const std::string& group);

  const GameFolder game_;         // its own copy: a batch may outlive the caller's temporary
  std::string music_;             // the Music folder's path, "" when there is none
  int musicFd_ = -1;              // opened once; -1 when the fast path is not to be had
  bool withOpenat2_ = true;       // false once the kernel has shown it has no openat2
  unsigned user_;                 // (a uid_t) whose files may be taken as readable from their mode
  std::optional<Names> folders_;  // the Music folder's folders, once read
  // Each group folder's files, once read, by the folder's entry in folders_.
  std::unordered_map<const std::string*, Names> tracks_;
  std::map<std::string, GroupFolder, std::less<>> groups_;          // by the group as names give it
  std::pair<const std::string, GroupFolder>* lastGroup_ = nullptr;  // the last one asked for
  // The group folder the last names were in, opened below Music: its tracks are looked up in it,
  // one component each, and its listing is read from it. A batch holds this one at most besides
  // the Music folder's.
  int groupFd_ = -1;
  bool groupListable_ = false;  // groupFd_ was opened for reading, not as a path only
  const std::string* groupFdFolder_ = nullptr;
  int groupErrno_ = 0;
  std::string relative_;  // the path being opened below Music, kept to spare an allocation
};

}  // namespace orvane
