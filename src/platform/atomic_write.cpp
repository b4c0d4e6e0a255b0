#include "platform/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <tuple>
#include <utility>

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
// A file that a writer streams and puts in place later (PendingFile).
constexpr char kPartSuffix[] = ".part";
// The copy of a file's former contents kept while it is written in place.
constexpr char kBackupSuffix[] = ".bak";
// A pending file (an export's) counts as left over only once it is this old: it is locked just
// after it is made, and file times may be coarse (two seconds on FAT).
constexpr std::time_t kStaleAfterSeconds = 10;
constexpr std::uint64_t kCopyPieceBytes = 1 << 20;
constexpr int kTempNameTries = 100;
constexpr char kTempLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// The record of a save in place under way, kept in the user's state folder: the file written
// and where its former contents are, each ended by a NUL.
constexpr char kJournalSuffix[] = ".saving";
constexpr std::size_t kJournalMaxBytes = 2 * (PATH_MAX + 1);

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

// A missing folder on the way reads "Folder not found": the name itself may be a fine one.
[[noreturn]] void ThrowCreateError(int err) {
  if (err == ENOENT || err == ENOTDIR) throw FileError(file_code::kFolderNotFound);
  ThrowErrno(err);
}

// Temporary files of a save of `name` are called "." + name (cut short) + "." + 8 letters or
// digits + ".tmp".
std::string TempStem(const std::string& name) {
  // Built by appending: GCC 12 misreads `"." + std::string` as an overlapping copy (-Wrestrict).
  std::string stem = ".";
  stem.append(name, 0, kMaxTempStemBytes);
  stem += '.';
  return stem;
}

bool IsTempLetter(char c) {
  return std::find(kTempLetters, kTempLetters + sizeof kTempLetters - 1, c) !=
         kTempLetters + sizeof kTempLetters - 1;
}

// True when `entry` ends in "." + 8 letters or digits + `suffix`.
bool EndsInRandomPart(const std::string& entry, std::size_t before, const char* suffix) {
  const std::size_t suffixLength = std::strlen(suffix);
  if (entry.size() < before + 1 + kTempRandomLetters + suffixLength) return false;
  if (entry.compare(entry.size() - suffixLength, suffixLength, suffix) != 0) return false;
  const std::size_t letters = entry.size() - suffixLength - kTempRandomLetters;
  if (entry[letters - 1] != '.') return false;
  return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(letters),
                     entry.begin() + static_cast<std::ptrdiff_t>(letters + kTempRandomLetters),
                     IsTempLetter);
}

// The name of the file whose save left `entry` (".<name>.<8 letters><suffix>"), or nothing when
// `entry` is no such file. A name that was cut short to fit (kMaxTempStemBytes) is not known
// whole: nothing.
std::optional<std::string> TargetOfLeftover(const std::string& entry, const char* suffix) {
  if (entry.size() < 2 || entry[0] != '.' || !EndsInRandomPart(entry, 1, suffix))
    return std::nullopt;
  std::string name = entry.substr(1, entry.size() - std::strlen(suffix) - kTempRandomLetters - 2);
  if (name.empty() || name.size() >= kMaxTempStemBytes) return std::nullopt;
  return name;
}

// Opens a leftover to test its lock; a file saved with write permission only still opens.
int OpenLeftover(int folder, const char* name) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const int fd = openat(folder, name, O_RDONLY | kFlags);
  return fd >= 0 || errno != EACCES ? fd : openat(folder, name, O_WRONLY | kFlags);
}

// A leftover of ours that no running save holds: a regular file of ours with a single link,
// locked by no one (a save holds its files locked from just after creating them), still the
// file that is named `name` in `folder`. Returns it open and locked, or -1.
int OpenUnheldLeftover(int folder, const char* name) {
  const int fd = OpenLeftover(folder, name);
  if (fd < 0) return -1;
  struct stat info, named;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
      info.st_nlink == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == info.st_dev &&
      named.st_ino == info.st_ino)
    return fd;
  close(fd);
  return -1;
}

bool PutBack(int from, int to);
void SyncFolder(const std::string& folder);

// Cleans what saves into `folderPath` left when they were cut short (killed, or the machine
// went down): a temporary file goes; a copy of a file's former contents, kept while it was
// written in place, is first written back over that file (which may be half-written), then
// goes. A copy is only taken for ours when it has the mode ours are made with (0600, which no
// umask widens): a file of someone else's named alike is left alone, as is a copy whose file is
// not there or cannot be written. Nothing here fails the save.
void CleanLeftovers(const std::string& folderPath) {
  DIR* dir = opendir(folderPath.c_str());
  if (dir == nullptr) return;
  const int folder = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const bool temp = name[0] == '.' && EndsInRandomPart(name, 1, kTempSuffix);
    const std::optional<std::string> restores = TargetOfLeftover(name, kBackupSuffix);
    if (!temp && !restores) continue;
    const int fd = OpenUnheldLeftover(folder, name.c_str());
    if (fd < 0) continue;
    bool gone = temp;
    struct stat copy;
    if (restores && (fstat(fd, &copy) != 0 || (copy.st_mode & 0177) != 0)) {
      close(fd);
      continue;
    }
    if (restores) {
      const int target = openat(folder, restores->c_str(),
                                O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      struct stat info;
      gone =
          target >= 0 && fstat(target, &info) == 0 && S_ISREG(info.st_mode) && PutBack(fd, target);
      if (target >= 0) close(target);
    }
    if (gone) unlinkat(folder, name.c_str(), 0);
    close(fd);
  }
  closedir(dir);
}

// Creates a new file in `folder` named `stem` + 8 random letters or digits + `suffix`, never an
// existing one.
std::pair<int, std::string> CreateUniqueFile(const std::string& folder, const std::string& stem,
                                             const char* suffix, mode_t mode) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
    std::string name = stem;
    for (std::size_t i = 0; i < kTempRandomLetters; ++i)
      name += kTempLetters[random() % (sizeof kTempLetters - 1)];
    name += suffix;
    const std::string path = Join(folder, name);
    // Read and write: a copy of former contents is read back to restore them.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return {fd, path};
    if (errno != EEXIST) ThrowCreateError(errno);
  }
  ThrowErrno(EEXIST);
}

// Creates the temporary file next to the target, with the permissions a newly created file
// gets (0666 less the umask and the folder's default ACL), and locks it. Between creating and
// locking, another save's cleaning may take the file for a leftover: one that lost it so makes
// another.
std::pair<int, std::string> CreateTempFile(const Location& target) {
  for (int attempt = 0;; ++attempt) {
    auto created = CreateUniqueFile(target.folder, TempStem(target.name), kTempSuffix, 0666);
    const int locked = flock(created.first, LOCK_EX | LOCK_NB);
    struct stat mine, named;
    const bool ours = fstat(created.first, &mine) == 0 &&
                      lstat(created.second.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
                      mine.st_ino == named.st_ino;
    // Where the file system has no locks, nothing is ever taken for a leftover either.
    if ((locked == 0 || errno != EWOULDBLOCK) && ours) return created;
    close(created.first);
    if (attempt + 1 >= kTempNameTries) ThrowErrno(EEXIST);
  }
}

// Writes all of `data` at `offset` on.
void WriteAllAt(int fd, const char* data, std::size_t left, off_t offset) {
  while (left > 0) {
    const ssize_t written = pwrite(fd, data, left, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    // A write that stores nothing means there is no room for the rest.
    if (written == 0) ThrowErrno(ENOSPC);
    data += written;
    offset += written;
    left -= static_cast<std::size_t>(written);
  }
}

void WriteAll(int fd, const std::string& contents) {
  WriteAllAt(fd, contents.data(), contents.size(), 0);
}

// Copies `size` bytes from the start of `from` to the start of `to`.
void CopyContents(int from, int to, std::uint64_t size) {
  std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyPieceBytes)), '\0');
  for (std::uint64_t done = 0; done < size;) {
    const ssize_t got = pread(from, piece.data(), piece.size(), static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (got == 0) throw FileError(file_code::kReadBeyondEnd);
    WriteAllAt(to, piece.data(), static_cast<std::size_t>(got), static_cast<off_t>(done));
    done += static_cast<std::uint64_t>(got);
  }
}

// Writes the contents of `from` over `to` and cuts `to` to their size, synced; false when that
// failed (`to` may then hold anything).
bool PutBack(int from, int to) {
  struct stat info;
  if (fstat(from, &info) != 0) return false;
  try {
    CopyContents(from, to, static_cast<std::uint64_t>(info.st_size));
    if (ftruncate(to, info.st_size) != 0) ThrowErrno(errno);
    if (fsync(to) != 0) ThrowErrno(errno);
  } catch (const FileError&) {
    return false;
  }
  return true;
}

std::string AbsolutePath(const Location& location) {
  char* folder = realpath(location.folder.c_str(), nullptr);
  if (folder == nullptr) return Join(location.folder, location.name);
  std::string path = Join(folder, location.name);
  std::free(folder);
  return path;
}

// The record of a save in place under way, in the state folder: made (and synced) once the
// copy of the former contents is whole on disk and before the file is written, locked for as
// long as the save runs, removed once the copy has gone. One found unlocked tells of a save
// that was cut short, and where its file's former contents are.
class Journal {
 public:
  Journal(const std::string& target, const std::string& copy) {
    const std::optional<std::string> folder = StateFolder();
    if (!folder) return;
    try {
      std::tie(fd_, path_) = CreateUniqueFile(*folder, "", kJournalSuffix, 0600);
      flock(fd_, LOCK_EX | LOCK_NB);
      std::string record = target;
      record += '\0';
      record += copy;
      record += '\0';
      WriteAll(fd_, record);
      if (fsync(fd_) != 0) ThrowErrno(errno);
      SyncFolder(*folder);
    } catch (const FileError&) {
      Remove();  // the copy beside the file is found without it
    }
  }
  ~Journal() { Remove(); }
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  void Remove() {
    if (fd_ < 0) return;
    unlink(path_.c_str());
    Keep();
  }

  // The save ends with its copy still needed: the journal stays, for the next start.
  void Keep() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
  }

  // Where the copy of the former contents goes when the file's folder takes none: the user's
  // own state folder, as an editor keeps its backups; nothing without a home.
  static std::optional<std::string> StateFolder() {
    std::string state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
      state = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
      mkdir(Join(home, ".local").c_str(), 0700);
      state = Join(Join(home, ".local"), "state");
    } else {
      return std::nullopt;
    }
    mkdir(state.c_str(), 0700);
    const std::string folder = Join(state, "orvane-player");
    mkdir(folder.c_str(), 0700);
    return folder;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

bool IsJournalName(const std::string& entry) {
  const std::size_t suffixLength = sizeof kJournalSuffix - 1;
  return entry.size() == kTempRandomLetters + suffixLength &&
         entry.compare(kTempRandomLetters, suffixLength, kJournalSuffix) == 0 &&
         std::all_of(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(kTempRandomLetters),
                     IsTempLetter);
}

// The file and the copy a journal names; nothing when it is not one of ours.
std::optional<std::pair<std::string, std::string>> ReadJournal(int fd) {
  std::string record(kJournalMaxBytes, '\0');
  const ssize_t got = pread(fd, record.data(), record.size(), 0);
  if (got <= 0) return std::nullopt;
  record.resize(static_cast<std::size_t>(got));
  const std::size_t end = record.find('\0');
  if (end == std::string::npos || end == 0 || record.size() < end + 2 || record.back() != '\0')
    return std::nullopt;
  std::string copy = record.substr(end + 1, record.size() - end - 2);
  if (copy.empty() || copy.find('\0') != std::string::npos) return std::nullopt;
  return std::make_pair(record.substr(0, end), std::move(copy));
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The journal `name` in `folder`, when no save holds it: its file is given back the copy's
// contents and the copy goes; a file that cannot be written keeps the copy, which is added to
// `kept`. The journal goes either way, so each is told once. With `only`, other files' saves
// are left alone.
void Replay(int folder, const char* name, const std::optional<struct stat>& only,
            std::vector<KeptCopy>& kept) {
  const int fd = OpenUnheldLeftover(folder, name);
  if (fd < 0) return;
  const auto record = ReadJournal(fd);
  struct stat info;
  if (record && only && (stat(record->first.c_str(), &info) != 0 || !SameFile(info, *only))) {
    close(fd);
    return;
  }
  if (record) {
    const int copy = open(record->second.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // No copy: the save had finished, all but removing its journal.
    if (copy >= 0 && flock(copy, LOCK_EX | LOCK_NB) == 0) {
      const int target =
          open(record->first.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (target >= 0 && fstat(target, &info) == 0 && S_ISREG(info.st_mode) &&
          PutBack(copy, target))
        unlink(record->second.c_str());
      else
        kept.push_back({record->first, record->second});
      if (target >= 0) close(target);
    }
    if (copy >= 0) close(copy);
  }
  unlinkat(folder, name, 0);
  close(fd);
}

// A copy of a file's former contents, kept from before the file is written in place until
// the new contents are whole on disk: a file beside it where its folder allows, else in the
// user's state folder, else (nowhere to write) in memory. The copy on disk is locked while the
// save runs; a save cut short leaves it, and the journal that names it, for the next start, the
// next Load of the file or the next save into its folder to write back.
class FormerContents {
 public:
  FormerContents(int target, std::uint64_t size, const Location& location) : size_(size) {
    const std::string stem = TempStem(location.name);
    for (int place = 0; place < 2 && fd_ < 0; ++place) {
      std::optional<std::string> folder =
          place == 0 ? std::optional<std::string>(location.folder) : Journal::StateFolder();
      if (!folder) continue;
      try {
        std::tie(fd_, path_) = CreateUniqueFile(*folder, stem, kBackupSuffix, 0600);
        flock(fd_, LOCK_EX | LOCK_NB);
      } catch (const FileError&) {
        continue;  // this folder takes no new file either
      }
      try {
        CopyContents(target, fd_, size);
        if (fsync(fd_) != 0) ThrowErrno(errno);
      } catch (const FileError&) {
        Discard();  // a full disk, say: try the next place
      }
    }
    if (fd_ >= 0) {
      journal_.emplace(AbsolutePath(location), AbsolutePath(Split(path_)));
      return;
    }
    memory_.resize(static_cast<std::size_t>(size));
    fs::ReadExactlyAt(target, memory_.data(), memory_.size(), 0);
  }
  ~FormerContents() {
    if (fd_ >= 0) close(fd_);
  }
  FormerContents(const FormerContents&) = delete;
  FormerContents& operator=(const FormerContents&) = delete;

  // Writes the former contents back over `target`; false when that failed too, and the copy
  // is then kept (its journal too: the next start tries again, or says where it is).
  bool RestoreTo(int target) {
    if (fd_ >= 0) {
      if (PutBack(fd_, target)) return true;
      KeepOnDisk();
      return false;
    }
    try {
      WriteAllAt(target, memory_.data(), memory_.size(), 0);
      if (ftruncate(target, static_cast<off_t>(size_)) != 0) ThrowErrno(errno);
      if (fsync(target) != 0) ThrowErrno(errno);
    } catch (const FileError&) {
      return false;
    }
    return true;
  }

  // The new contents are whole on disk: the copy goes, then its journal.
  void Discard() {
    if (fd_ < 0) return;
    unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
    path_.clear();
    journal_.reset();
  }

 private:
  void KeepOnDisk() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    path_.clear();
    if (journal_) journal_->Keep();
  }

  std::uint64_t size_;
  int fd_ = -1;
  std::string path_;
  std::optional<Journal> journal_;
  std::string memory_;
};

// Writes `contents` over the file itself, so that it stays the same file: its owner, its other
// links and its place in a folder that takes no new file. The former contents are copied aside
// first and written back when the new ones cannot be written whole.
void WriteInPlace(const std::string& targetPath, const Location& location,
                  const struct stat& former, const std::string& contents) {
  const int fd = open(targetPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // A file we may write but not read cannot be kept safe while it is rewritten.
  if (fd < 0) ThrowErrno(errno);
  try {
    struct stat info;
    if (fstat(fd, &info) != 0) ThrowErrno(errno);
    // Another file came in its place since it was looked at: leave it alone.
    if (!S_ISREG(info.st_mode) || info.st_dev != former.st_dev || info.st_ino != former.st_ino)
      throw FileError(file_code::kAccessDenied);
    FormerContents kept(fd, static_cast<std::uint64_t>(info.st_size), location);
    try {
      WriteAll(fd, contents);
      if (ftruncate(fd, static_cast<off_t>(contents.size())) != 0) ThrowErrno(errno);
      if (fsync(fd) != 0) ThrowErrno(errno);
    } catch (const FileError&) {
      if (kept.RestoreTo(fd)) kept.Discard();
      throw;
    }
    kept.Discard();
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);  // the contents were synced: what close could report is behind us
}

// A rename puts a new file in the old one's place. Where that new file would not be the same
// to others (another owner, a hard link cut off) or the folder does not let us put it there
// (no write permission, or another user's file in a sticky folder), the file is written in
// place instead, as careful editors do.
bool MustWriteInPlace(const struct stat& former, const std::string& folderPath) {
  if (former.st_nlink > 1) return true;
  if (faccessat(AT_FDCWD, folderPath.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return true;
  // Only root may give a file to another user, and only root (or the folder's owner, of
  // another user's file) may rename over another user's file in a sticky folder: either way,
  // another user's file is rewritten where it is.
  return geteuid() != 0 && former.st_uid != geteuid();
}

// Gives the new file the former one's owner and group where they differ from ours; false
// when we may not (a group we are not in).
bool GiveFormerOwner(int fd, const struct stat& former) {
  if (former.st_uid == geteuid() && former.st_gid == getegid()) return true;
  return fchown(fd, former.st_uid, former.st_gid) == 0;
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
  if (!S_ISDIR(folderInfo.st_mode)) throw FileError(file_code::kFolderNotFound);

  std::optional<struct stat> former;
  struct stat info;
  if (stat(targetPath.c_str(), &info) == 0) {
    // A folder, a FIFO or a device is never replaced by a list (nor opened, so nothing blocks).
    if (S_ISDIR(info.st_mode)) throw FileError(file_code::kAccessDenied);
    if (!S_ISREG(info.st_mode)) throw FileError(file_code::kNotAFile);
    // A file we may not write stays as it is, as an in-place write would have found.
    if (faccessat(AT_FDCWD, targetPath.c_str(), W_OK, AT_EACCESS) != 0) ThrowErrno(errno);
    former = info;
  } else if (errno != ENOENT) {
    ThrowCreateError(errno);
  }

  // A save of this file cut short earlier is put right first: its journal would otherwise
  // write the older list back over this one at the next start.
  if (former)
    RestoreInterruptedSaves(targetPath);  // and cleans the folder
  else
    CleanLeftovers(target.folder);
  if (former && MustWriteInPlace(*former, target.folder))
    return WriteInPlace(targetPath, target, *former, contents);

  auto [fd, tempPath] = CreateTempFile(target);
  if (former && !GiveFormerOwner(fd, *former)) {
    close(fd);
    unlink(tempPath.c_str());
    return WriteInPlace(targetPath, target, *former, contents);
  }
  // A second descriptor keeps the lock from the close (which reports a failed write-back)
  // until the rename is done; without a descriptor to spare, the save goes on without it.
  const int lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  try {
    // The former file's permissions, after its owner (chown clears set-id bits).
    if (former && fchmod(fd, former->st_mode & 07777) != 0) ThrowErrno(errno);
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

void RemoveLeftoverPartFiles(const std::string& target) {
  const Location location = Split(target);
  DIR* dir = opendir(location.folder.c_str());
  if (dir == nullptr) return;
  const int folder = dirfd(dir);
  const std::string stem = TempStem(location.name);
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != stem.size() + kTempRandomLetters + std::strlen(kPartSuffix) ||
        name.compare(0, stem.size(), stem) != 0 ||
        !EndsInRandomPart(name, stem.size() - 1, kPartSuffix))
      continue;
    const int fd = OpenUnheldLeftover(folder, name.c_str());
    if (fd < 0) continue;
    // A pending file is locked only just after it is made: one as new as that is let be.
    struct stat info;
    if (fstat(fd, &info) == 0 && now - info.st_mtime >= kStaleAfterSeconds)
      unlinkat(folder, name.c_str(), 0);
    close(fd);
  }
  closedir(dir);
}

PendingFile::PendingFile(const std::string& target) : target_(target) {
  const Location location = Split(target);
  if (location.name.empty()) throw FileError(file_code::kInvalidFilename);
  RemoveLeftoverPartFiles(target);
  std::tie(fd_, path_) =
      CreateUniqueFile(location.folder, TempStem(location.name), kPartSuffix, 0666);
  // The lock lives on a descriptor of its own, kept after the writer's is closed; without one
  // to spare the file goes on unlocked, as a save does.
  lockFd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (lockFd_ >= 0) flock(lockFd_, LOCK_EX | LOCK_NB);
}

PendingFile::~PendingFile() {
  Release(true);
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      lockFd_(std::exchange(other.lockFd_, -1)) {
  other.path_.clear();
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Release(true);
    target_ = std::move(other.target_);
    path_ = std::move(other.path_);
    other.path_.clear();
    fd_ = std::exchange(other.fd_, -1);
    lockFd_ = std::exchange(other.lockFd_, -1);
  }
  return *this;
}

void PendingFile::Release(bool remove) noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (remove && !path_.empty()) unlink(path_.c_str());
  path_.clear();
  if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = -1;
}

void PendingFile::Close() {
  if (fd_ < 0) return;
  const int closed = close(fd_);
  fd_ = -1;
  // close can report a failed write-back (a full or vanished network disk).
  if (closed != 0 && errno != EINTR) ThrowErrno(errno);
}

void PendingFile::Sync() {
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno);
  const int synced = fdatasync(fd);
  const int err = errno;
  close(fd);
  if (synced != 0) ThrowErrno(err);
}

bool PendingFile::PutInPlace(bool replace) {
  Close();
  const char* from = path_.c_str();
  const char* to = target_.c_str();
  if (replace) {
    if (rename(from, to) != 0) ThrowErrno(errno);
  } else if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) ThrowErrno(errno);
    // A file system without RENAME_NOREPLACE: a hard link refuses an existing name too.
    if (link(from, to) != 0) {
      if (errno == EEXIST) return false;
      ThrowErrno(errno);
    }
    unlink(from);
  }
  Release(false);
  return true;
}

void SyncFolderOf(const std::string& path) {
  SyncFolder(FolderOf(path));
}

std::vector<KeptCopy> RestoreInterruptedSaves(const std::optional<std::string>& path) {
  std::vector<KeptCopy> kept;
  std::optional<struct stat> only;
  if (path) {
    std::string target;
    try {
      target = FollowLinks(*path);
    } catch (const FileError&) {
      return kept;
    }
    struct stat info;
    if (stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kept;
    only = info;
    CleanLeftovers(Split(target).folder);
  }
  const std::optional<std::string> state = Journal::StateFolder();
  if (!state) return kept;
  DIR* dir = opendir(state->c_str());
  if (dir == nullptr) return kept;
  while (const dirent* entry = readdir(dir))
    if (IsJournalName(entry->d_name)) Replay(dirfd(dir), entry->d_name, only, kept);
  closedir(dir);
  return kept;
}

}  // namespace orvane::fs
