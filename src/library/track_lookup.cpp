#include "library/track_lookup.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/file_system.h"

namespace orvane {

namespace {

// openat2 with the lookup kept below `dirFd`: a path through "..", an absolute link or a link
// that leads outside fails with EXDEV instead of being followed.
int OpenBeneath(int dirFd, const std::string& relative,
                std::uint64_t flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) {
  open_how how{};
  how.flags = flags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = syscall(SYS_openat2, dirFd, relative.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
}

}  // namespace

TrackLookup::TrackLookup(GameFolder game) : game_(std::move(game)), music_(game_.MusicFolder()) {
  if (music_.empty()) return;
  musicFd_ = open(music_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

TrackLookup::~TrackLookup() {
  if (groupFd_ >= 0) close(groupFd_);
  if (musicFd_ >= 0) close(musicFd_);
}

int TrackLookup::GroupFd(const std::string& folder) {
  if (&folder == groupFdFolder_) return groupFd_;
  if (groupFd_ >= 0) close(groupFd_);
  groupFdFolder_ = &folder;
  groupFd_ = OpenBeneath(musicFd_, folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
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
    fd = groupFd < 0 ? (errno = groupErrno_, -1) : OpenBeneath(groupFd, file);
  } else {
    relative_.assign(group).append(1, '/').append(file);
    fd = OpenBeneath(musicFd_, relative_);
  }
  if (fd < 0) {
    missing = errno == ENOENT;
    // Kernels before 5.6 have no openat2: the rest of the batch goes the long way.
    if (errno == ENOSYS) {
      close(musicFd_);
      musicFd_ = -1;
    }
    return std::nullopt;
  }
  struct stat info;
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  if (!regular) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

const std::string* TrackLookup::Names::Find(const std::string& name) const {
  const auto found = folded.find(fs::FoldedName(name));
  if (found == folded.end()) return nullptr;
  const Match& match = found->second;
  if (match.smallest != name) {
    for (const std::string& other : match.others)
      if (other == name) return &other;
  }
  return &match.smallest;
}

const TrackLookup::Names& TrackLookup::Listing(const std::string& folderBelowMusic,
                                               bool foldersOnly) {
  const std::string key = (foldersOnly ? "d:" : "f:") + folderBelowMusic;
  auto found = listings_.find(key);
  if (found != listings_.end()) return found->second;
  Names names;
  const std::string folder = folderBelowMusic.empty() ? music_ : fs::Join(music_, folderBelowMusic);
  std::vector<fs::DirEntry> entries = fs::ListFolderUnordered(folder);
  names.folded.reserve(entries.size());
  for (fs::DirEntry& entry : entries) {
    if (foldersOnly && !entry.isFolder) continue;
    auto [at, fresh] = names.folded.try_emplace(fs::FoldedName(entry.name));
    Names::Match& match = at->second;
    if (fresh) {
      match.smallest = std::move(entry.name);
    } else if (entry.name < match.smallest) {
      match.others.push_back(std::exchange(match.smallest, std::move(entry.name)));
    } else {
      match.others.push_back(std::move(entry.name));
    }
  }
  return listings_.emplace(key, std::move(names)).first->second;
}

TrackLookup::GroupFolder& TrackLookup::FolderOfGroup(const std::string& group) {
  // A list's names mostly come a group at a time.
  if (lastGroup_ != nullptr && lastGroup_->first == group) return lastGroup_->second;
  auto found = groups_.find(group);
  if (found == groups_.end()) {
    GroupFolder folder;
    folder.folder = Listing("", true).Find(group);
    folder.asNamed = folder.folder != nullptr && *folder.folder == group;
    found = groups_.emplace(group, folder).first;
  }
  lastGroup_ = &*found;
  return found->second;
}

std::uint64_t TrackLookup::TrackSize(const TrackName& name) {
  // A name too long for any file (a list of one huge line) is settled there without copies.
  if (musicFd_ < 0 || name.size() > NAME_MAX || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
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
    if (found.tracks == nullptr) found.tracks = &Listing(*found.folder, false);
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
