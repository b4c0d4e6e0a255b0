#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/file_error.h"

namespace orvane::fs {

// Replaces `path` with `contents` so that a failure never leaves a half-written file: writes a
// temporary file in the same folder, checks every write (a short write is a failure), syncs it
// and renames it over `path`. On any failure the former file is untouched, the temporary file is
// removed and FileError is thrown (disk full 101, access denied 5, a missing folder
// kFolderNotFound, ...). An existing file keeps its permissions and its owner; a new one gets those
// of any newly created file.
//
// Where a new file cannot take the former one's place unchanged, the file is written in place
// instead: when it has other hard links, when its folder takes no new file (read-only), and
// when it belongs to another user (whom only root can give the new file, and whose file in a
// sticky folder only its owner may rename over). Its former contents are copied aside first,
// beside it where its folder takes a new file, else into the user's state folder
// ($XDG_STATE_HOME/orvane-player, ~/.local/state/orvane-player), else into memory; a copy on
// disk is recorded in a journal in that state folder. Copy and journal are removed once the new
// contents are synced; when they cannot be written whole, the former ones are written back. A
// save cut short in between leaves the copy, ".<name>.<8 letters>.bak", and its journal, which
// RestoreInterruptedSaves finds. A symbolic link is written through: the file it points to is
// replaced and the link stays. A file we may not write, or a folder, fails as access denied; a
// FIFO or a device as kNotAFile; either is left alone.
//
// A save cut short (the process killed, the machine down) leaves the target as it was or
// wholly replaced, or (in place) a copy that puts it back. Every save cleans its folder of what
// such saves into it left: a temporary file ".<name>.<8 letters>.tmp" goes, and a copy beside
// a file is written back over it and goes; only files of ours that no running save holds.
void WriteFileAtomically(const std::string& path, const std::string& contents);

// A file that its writer streams (an encoder) under a temporary name beside its target,
// ".<name>.<8 letters>.part", and puts in place later, maybe together with others. It stays
// locked until then, so that the clean-up of another run never takes it for a leftover, and it
// is removed when dropped before it was put in place.
class PendingFile {
 public:
  // Removes the leftovers of runs cut short (RemoveLeftoverPartFiles), then creates the file,
  // open for reading and writing, with the permissions any new file gets. FileError on failure.
  explicit PendingFile(const std::string& target);
  ~PendingFile();
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  int fd() const { return fd_; }  // -1 once closed
  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }

  // Closes the writer's descriptor; the file keeps its lock.
  void Close();
  // Syncs the file's contents to the disk.
  void Sync();
  // Renames it onto its target. Without `replace` an entry of that name is never overwritten:
  // false, and the file stays pending. FileError when the rename fails.
  bool PutInPlace(bool replace);

 private:
  void Release(bool remove) noexcept;

  std::string target_;
  std::string path_;
  int fd_ = -1;
  int lockFd_ = -1;
};

// Removes what runs cut short (killed, or the machine down) left of PendingFiles for `target`:
// files of ours named as they are, unchanged for ten seconds and locked by no one. Nothing here
// fails.
void RemoveLeftoverPartFiles(const std::string& target);

// Makes the renames into the folder of `path` durable; a folder that cannot be synced is let be.
void SyncFolderOf(const std::string& path);

// A save in place cut short whose file could not be given its former contents back: the file,
// and the copy that holds them.
struct KeptCopy {
  std::string file;
  std::string copy;
};

// Puts right the saves in place that were cut short: each file is given its former contents
// back (it may be half-written) and its copy goes. Those the state folder's journals name, and
// with `path`, the copies beside it; with `path`, only that file's saves. Returns the files
// that could not be written, with where their copy stays; each is returned once (its journal
// goes). Never throws.
std::vector<KeptCopy> RestoreInterruptedSaves(
    const std::optional<std::string>& path = std::nullopt);

}  // namespace orvane::fs
