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
int OpenBeneath(int dirFd, const std::string& relative) {
  open_how how{};
  how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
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
  if (musicFd_ >= 0) close(musicFd_);
}

std::optional<std::uint64_t> TrackLookup::SizeBelowMusic(const std::string& relative,
                                                         bool& missing) {
  missing = false;
  const int fd = OpenBeneath(musicFd_, relative);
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

std::optional<std::string> TrackLookup::Names::Find(const std::string& name) const {
  if (exact.count(name) != 0) return name;
  const auto found = folded.find(fs::FoldedName(name));
  if (found == folded.end()) return std::nullopt;
  return found->second;
}

const TrackLookup::Names& TrackLookup::Listing(const std::string& folderBelowMusic,
                                               bool foldersOnly) {
  const std::string key = (foldersOnly ? "d:" : "f:") + folderBelowMusic;
  auto found = listings_.find(key);
  if (found != listings_.end()) return found->second;
  Names names;
  const std::string folder = folderBelowMusic.empty() ? music_ : fs::Join(music_, folderBelowMusic);
  for (const fs::DirEntry& entry : fs::ListFolder(folder)) {
    if (foldersOnly && !entry.isFolder) continue;
    names.exact.insert(entry.name);
    auto [at, fresh] = names.folded.emplace(fs::FoldedName(entry.name), entry.name);
    if (!fresh && entry.name < at->second) at->second = entry.name;
  }
  return listings_.emplace(key, std::move(names)).first->second;
}

std::uint64_t TrackLookup::TrackSize(const TrackName& name) {
  // A name too long for any file (a list of one huge line) is settled there without copies.
  if (musicFd_ < 0 || name.size() > NAME_MAX || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return game_.TrackSize(name);
  const auto [group, file] = LocateTrack(name);

  bool missing = false;
  if (auto size = SizeBelowMusic(group + "/" + file, missing)) return *size;
  if (missing) {
    // Another case than the files': each folder is read and folded once for the batch.
    if (const std::optional<std::string> folder = Listing("", true).Find(group)) {
      if (const std::optional<std::string> track = Listing(*folder, false).Find(file)) {
        if (auto size = SizeBelowMusic(*folder + "/" + *track, missing)) return *size;
      }
    }
  }
  // Not found, not a regular file, or not to be settled below Music: the long way says which.
  return game_.TrackSize(name);
}

}  // namespace orvane
