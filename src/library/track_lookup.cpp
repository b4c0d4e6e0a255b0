#include "library/track_lookup.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace orvane {

namespace {

// openat2 with the lookup kept below `dirFd`: a path through "..", an absolute link or a link
// that leads outside fails with EXDEV instead of being followed.
int OpenBeneath(int dirFd, const std::string& relative, std::uint64_t flags) {
  open_how how{};
  how.flags = flags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = syscall(SYS_openat2, dirFd, relative.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
}

// The user id a user namespace shows for owners it does not map: a process running as that id
// would take every such file for its own, so it never judges by the mode alone.
constexpr uid_t kOverflowUser = 65534;

// True when the mode alone shows that this process may read the file: it is the file's owner,
// who is judged by the owner's bits only (no access list applies to the owner), and they allow
// reading. A file of anyone else's is opened to find out.
bool OwnerMayRead(const struct stat& info, uid_t user) {
  return user != kOverflowUser && info.st_uid == user && (info.st_mode & S_IRUSR) != 0;
}

}  // namespace

TrackLookup::TrackLookup(GameFolder game)
    : game_(std::move(game)), music_(game_.MusicFolder()), user_(geteuid()) {
  if (music_.empty()) return;
  musicFd_ = open(music_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

TrackLookup::~TrackLookup() {
  if (groupFd_ >= 0) close(groupFd_);
  if (musicFd_ >= 0) close(musicFd_);
}

int TrackLookup::OpenBelow(int dirFd, const std::string& relative) {
  return OpenBelow(dirFd, relative, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

int TrackLookup::OpenBelow(int dirFd, const std::string& relative, std::uint64_t flags) {
  const int fd = OpenBeneath(dirFd, relative, flags);
  // Kernels before 5.6 have no openat2: the rest of the batch goes the long way.
  if (fd < 0 && errno == ENOSYS) withOpenat2_ = false;
  return fd;
}

int TrackLookup::GroupFd(const std::string& folder) {
  if (&folder == groupFdFolder_) return groupFd_;
  if (groupFd_ >= 0) close(groupFd_);
  groupFdFolder_ = &folder;
  // Opened for reading, so that its listing is read from the folder that was opened; a folder
  // that may be searched but not listed is opened as a path, for its tracks alone.
  groupFd_ = OpenBelow(musicFd_, folder, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  groupListable_ = groupFd_ >= 0;
  if (groupFd_ < 0 && errno == EACCES)
    groupFd_ = OpenBelow(musicFd_, folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  groupErrno_ = errno;
  return groupFd_;
}

std::optional<std::uint64_t> TrackLookup::SizeBelowMusic(const std::string* folder,
                                                         const std::string& group,
                                                         const std::string& file, bool& missing) {
  missing = false;
  int fd = -1;
  if (folder != nullptr) {
    // A folder of the listing: opened once for the names that follow in it.
    const int groupFd = GroupFd(*folder);
    if (groupFd >= 0) {
      // The entry itself, no link followed: a regular file directly in a folder that lies
      // inside Music, which we may read, is all that opening it would tell.
      struct stat info;
      if (fstatat(groupFd, file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        missing = errno == ENOENT;
        return std::nullopt;
      }
      if (S_ISREG(info.st_mode) && OwnerMayRead(info, user_))
        return static_cast<std::uint64_t>(info.st_size);
      // A link (followed while it stays in the folder), or a file only opening can judge.
      fd = OpenBelow(groupFd, file);
    } else {
      errno = groupErrno_;
    }
  } else {
    relative_.assign(group).append(1, '/').append(file);
    fd = OpenBelow(musicFd_, relative_);
  }
  if (fd < 0) {
    missing = errno == ENOENT;
    return std::nullopt;
  }
  struct stat info;
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  if (!regular) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

TrackLookup::Names TrackLookup::NamesOf(std::vector<fs::DirEntry> listed, bool foldersOnly) {
  Names names;
  names.listed = std::move(listed);
  names.byHash.reserve(names.listed.size());
  for (std::size_t at = 0; at < names.listed.size(); ++at) {
    const fs::DirEntry& entry = names.listed[at];
    if (foldersOnly && !entry.isFolder) continue;
    names.byHash.emplace_back(std::hash<std::string>{}(fs::FoldedName(entry.name)), at);
  }
  std::sort(names.byHash.begin(), names.byHash.end());
  return names;
}

const std::string* TrackLookup::Names::Find(const std::string& name) const {
  const std::string folded = fs::FoldedName(name);
  const std::size_t hash = std::hash<std::string>{}(folded);
  const std::string* smallest = nullptr;
  // Most often one entry has the hash: the name itself, or the one it stands for.
  for (auto at =
           std::lower_bound(byHash.begin(), byHash.end(), std::make_pair(hash, std::size_t{0}));
       at != byHash.end() && at->first == hash; ++at) {
    const std::string& entry = listed[at->second].name;
    if (entry == name) return &entry;
    if ((smallest == nullptr || entry < *smallest) && fs::FoldedName(entry) == folded)
      smallest = &entry;
  }
  return smallest;
}

const TrackLookup::Names& TrackLookup::Folders() {
  if (!folders_) folders_ = NamesOf(fs::ListFolderUnordered(music_), true);
  return *folders_;
}

const TrackLookup::Names& TrackLookup::TracksIn(const std::string& folder) {
  auto [at, fresh] = tracks_.try_emplace(&folder);
  if (fresh) {
    // Read once a batch from the folder as it was opened, so the descriptor's listing has not
    // been read before. A folder that cannot be opened or listed lists nothing.
    const int fd = GroupFd(folder);
    if (fd >= 0 && groupListable_) at->second = NamesOf(fs::ListOpenFolderUnordered(fd), false);
  }
  return at->second;
}

TrackLookup::GroupFolder& TrackLookup::FolderOfGroup(const std::string& group) {
  // A list's names mostly come a group at a time.
  if (lastGroup_ != nullptr && lastGroup_->first == group) return lastGroup_->second;
  auto found = groups_.find(group);
  if (found == groups_.end()) {
    GroupFolder folder;
    folder.folder = Folders().Find(group);
    folder.asNamed = folder.folder != nullptr && *folder.folder == group;
    found = groups_.emplace(group, folder).first;
  }
  lastGroup_ = &*found;
  return found->second;
}

std::uint64_t TrackLookup::TrackSize(const TrackName& name) {
  // A name too long for any file (a list of one huge line) is settled there without copies.
  if (musicFd_ < 0 || !withOpenat2_ || name.size() > NAME_MAX ||
      name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    return game_.TrackSize(name);
  const auto [group, file] = LocateTrack(name);
  // "." would be the Music folder itself, ".." the folder above: no group of either name is
  // ever looked up (the long way refuses both).
  if (group == "." || group == "..") return game_.TrackSize(name);

  GroupFolder& found = FolderOfGroup(group);
  bool missing = true;
  // The name as it stands first, as the long way tries it; but where the group's folder has
  // another name, the name cannot be there (a folder that could not be listed is tried all
  // the same).
  if (found.asNamed || found.folder == nullptr) {
    if (auto size = SizeBelowMusic(found.folder, group, file, missing)) return *size;
  }
  if (missing && found.folder != nullptr) {
    // Another case than the files': each folder is read and folded once for the batch.
    if (found.tracks == nullptr) found.tracks = &TracksIn(*found.folder);
    const std::string* track = found.tracks->Find(file);
    // The exact name, tried above already, is not to be tried again.
    if (track != nullptr && !(found.asNamed && *track == file)) {
      if (auto size = SizeBelowMusic(found.folder, group, *track, missing)) return *size;
    }
  }
  // Not found, not a regular file, or not to be settled below Music: the long way says which.
  return game_.TrackSize(name);
}

}  // namespace orvane
