#include "platform/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <ctime>
#include <optional>
#include <random>

#include "platform/file_system.h"

namespace orvane::fs {

namespace {

// Longest chain of symbolic links followed to the file that is written (the kernel's own limit).
constexpr int kMaxLinkHops = 40;
// The temporary file's name repeats the target's so a leftover is recognisable, cut short enough
// to stay within the file system's name limit whatever the target's length.
constexpr std::size_t kMaxTempStemBytes = 200;
constexpr std::size_t kTempRandomLetters = 8;
constexpr char kTempSuffix[] = ".tmp";
constexpr int kTempNameTries = 100;
constexpr char kTempLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// A temporary file unchanged for this long, and locked by no one, was left by a save that did
// not finish. The age only covers the moment between creating the file and locking it, and
// coarse file times (two seconds on FAT).
constexpr std::time_t kStaleAfterSeconds = 10;

struct Location {
  std::string folder;  // "." when the path has no folder part
  std::string name;
};

Location Split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return {FolderOf(path), slash == std::string::npos ? path : path.substr(slash + 1)};
}

// The file a save through `path` changes: a symbolic link is followed to the file it points to
// (which need not exist yet), so the link itself stays a link.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
    for (;;) {
      const ssize_t length = readlink(path.c_str(), target.data(), target.size());
      if (length < 0) ThrowErrno(errno);
      if (static_cast<std::size_t>(length) < target.size()) {
        target.resize(static_cast<std::size_t>(length));
        break;
      }
      target.resize(target.size() * 2);  // the link changed while we looked: read it again
    }
    path = !target.empty() && target[0] == '/' ? target : Join(Split(path).folder, target);
  }
  ThrowErrno(ELOOP);
}

// A missing folder on the way reads "Invalid filename", as the system reports it.
[[noreturn]] void ThrowCreateError(int err) {
  if (err == ENOENT || err == ENOTDIR) throw FileError(file_code::kInvalidFilename);
  ThrowErrno(err);
}

// Temporary files of a save of `name` are called "." + name (cut short) + "." + 8 letters or
// digits + ".tmp".
std::string TempStem(const std::string& name) {
  return "." + name.substr(0, kMaxTempStemBytes) + ".";
}

bool IsTempNameFor(const std::string& entry, const std::string& stem) {
  constexpr std::size_t kSuffixLength = sizeof kTempSuffix - 1;
  if (entry.size() != stem.size() + kTempRandomLetters + kSuffixLength) return false;
  if (entry.compare(0, stem.size(), stem) != 0) return false;
  if (entry.compare(entry.size() - kSuffixLength, kSuffixLength, kTempSuffix) != 0) return false;
  const auto letters = entry.begin() + static_cast<std::ptrdiff_t>(stem.size());
  return std::all_of(letters, letters + kTempRandomLetters, [](char c) {
    return std::find(kTempLetters, kTempLetters + sizeof kTempLetters - 1, c) !=
           kTempLetters + sizeof kTempLetters - 1;
  });
}

// Opens a leftover to test its lock; a file saved with write permission only still opens.
int OpenLeftover(int folder, const char* name) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const int fd = openat(folder, name, O_RDONLY | kFlags);
  return fd >= 0 || errno != EACCES ? fd : openat(folder, name, O_WRONLY | kFlags);
}

// Removes what earlier saves of the same target left behind when they were cut short (killed,
// or the machine went down): files named as their temporary files are, that are regular files
// of ours with a single link, unchanged for a while, and locked by no one. A save holds its
// temporary file locked from just after creating it until it is renamed, and a lock dies with
// its process, so a file that a running save is writing is never taken. Nothing here fails
// the save.
void RemoveLeftoverTempFiles(const Location& target) {
  DIR* dir = opendir(target.folder.c_str());
  if (dir == nullptr) return;
  const int folder = dirfd(dir);
  const std::string stem = TempStem(target.name);
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    if (!IsTempNameFor(entry->d_name, stem)) continue;
    const int fd = OpenLeftover(folder, entry->d_name);
    if (fd < 0) continue;
    struct stat info, named;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        info.st_nlink == 1 && now - info.st_mtime >= kStaleAfterSeconds &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        // Still the file that was checked under that name.
        fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == info.st_dev && named.st_ino == info.st_ino)
      unlinkat(folder, entry->d_name, 0);
    close(fd);
  }
  closedir(dir);
}

// Creates a new file next to the target, with the permissions a newly created file gets
// (0666 less the umask and the folder's default ACL), never an existing one, and locks it.
std::pair<int, std::string> CreateTempFile(const Location& target) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::string stem = TempStem(target.name);
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    std::string name = stem;
    for (std::size_t i = 0; i < kTempRandomLetters; ++i)
      name += kTempLetters[random() % (sizeof kTempLetters - 1)];
    name += kTempSuffix;
    const std::string path = Join(target.folder, name);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      // Where the file system has no locks, nothing is ever taken for a leftover either.
      flock(fd, LOCK_EX | LOCK_NB);
      return {fd, path};
    }
    if (errno != EEXIST) ThrowCreateError(errno);
  }
  ThrowErrno(EEXIST);
}

void WriteAll(int fd, const std::string& contents) {
  const char* data = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const ssize_t written = write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    // A write that stores nothing means there is no room for the rest.
    if (written == 0) ThrowErrno(ENOSPC);
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

// Makes the rename durable. The new file is already in place by then, so a folder that cannot
// be synced (some file systems refuse) does not turn a finished save into a failure.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void WriteFileAtomically(const std::string& path, const std::string& contents) {
  if (path.empty()) throw FileError(file_code::kInvalidFilename);
  const Location target = Split(FollowLinks(path));
  if (target.name.empty()) throw FileError(file_code::kInvalidFilename);
  const std::string targetPath = Join(target.folder, target.name);

  struct stat folderInfo;
  if (stat(target.folder.c_str(), &folderInfo) != 0) ThrowCreateError(errno);
  if (!S_ISDIR(folderInfo.st_mode)) throw FileError(file_code::kInvalidFilename);

  std::optional<struct stat> former;
  struct stat info;
  if (stat(targetPath.c_str(), &info) == 0) {
    // A folder, a FIFO or a device is never replaced by a list (nor opened, so nothing blocks).
    if (!S_ISREG(info.st_mode)) throw FileError(file_code::kAccessDenied);
    // A file we may not write stays as it is, as an in-place write would have found.
    if (faccessat(AT_FDCWD, targetPath.c_str(), W_OK, AT_EACCESS) != 0) ThrowErrno(errno);
    former = info;
  } else if (errno != ENOENT) {
    ThrowCreateError(errno);
  }

  RemoveLeftoverTempFiles(target);
  auto [fd, tempPath] = CreateTempFile(target);
  // A second descriptor keeps the lock from the close (which reports a failed write-back)
  // until the rename is done; without a descriptor to spare, the save goes on without it.
  const int lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  try {
    if (former) {
      // Keep the former file's owner where we are allowed to (a best effort: saving over a
      // file does not need it), and its permissions; chown first, as it clears set-id bits.
      if ((former->st_uid != geteuid() || former->st_gid != getegid()) &&
          fchown(fd, former->st_uid, former->st_gid) != 0) {
        // Not allowed: the new file stays ours.
      }
      if (fchmod(fd, former->st_mode & 07777) != 0) ThrowErrno(errno);
    }
    WriteAll(fd, contents);
    if (fsync(fd) != 0) ThrowErrno(errno);
    const int closed = close(fd);
    fd = -1;
    // close can report a failed write-back (a full or vanished network disk).
    if (closed != 0 && errno != EINTR) ThrowErrno(errno);
    if (rename(tempPath.c_str(), targetPath.c_str()) != 0) ThrowErrno(errno);
  } catch (...) {
    if (fd >= 0) close(fd);
    unlink(tempPath.c_str());
    if (lockFd >= 0) close(lockFd);
    throw;
  }
  if (lockFd >= 0) close(lockFd);
  SyncFolder(target.folder);
}

}  // namespace orvane::fs
