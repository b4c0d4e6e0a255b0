#pragma once
// Our layer over the file system. Paths inside the game folder are built from '/'-separated
// relative paths and resolved against a fixed base folder (the folder current at start-up),
// matching every component without regard to case: an exact name wins, else the case-insensitive
// match with the smallest byte value, so the choice never depends on enumeration order.
//
// Names are byte strings exactly as the file system gives them (std::string holds bytes).
// Every failure throws FileError with the system's code.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_error.h"

namespace orvane::fs {

struct DirEntry {
  std::string name;  // bytes, as enumerated
  bool isFolder;     // a folder, or a link to one
};

// All entries of `folder` except "." and ".." (hidden ones included), in the order the game's
// own file system enumerates a folder: by the names' upper-case form, compared UTF-16 code unit
// by code unit, whatever order this file system keeps. A byte that is not UTF-8 sorts after
// every code unit, such bytes by value; names whose upper-case forms are equal ("abc", "ABC")
// are in byte order. A folder that does not exist or cannot be read gives no entries. On Windows
// this is the file system's own order as FindFirstFileW/FindNextFileW give it (on NTFS the
// same one).
std::vector<DirEntry> ListFolder(const std::string& folder);

// The same entries in the order the file system gives them, for a caller that only looks names
// up and has no use for the game's order.
std::vector<DirEntry> ListFolderUnordered(const std::string& folder);

// The same for a folder already open for reading as `folderFd`, whose listing has not been read
// from it yet: a caller that has opened a folder safely lists what it opened, not what a path
// names now. (Linux only: the Windows build has no use for it.)
std::vector<DirEntry> ListOpenFolderUnordered(int folderFd);

// True when `a` and `b` are the same name ignoring case (case folding of the names read as
// UTF-8; names with bytes that are not UTF-8 compare by ASCII case folding).
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// A key under which names that are the same ignoring case (as SameNameIgnoringCase has it) are
// equal, so that a folder's names can be folded once and looked up many times.
std::string FoldedName(const std::string& name);

// Resolves `relative` ('/'-separated, no empty, "." or ".." components) below `base`, each
// component matched ignoring case. Returns the absolute path of the existing entry.
// Throws FileError(kInvalidFilename) when a folder on the way is missing (or a component is
// empty, ".", ".." or holds a NUL), FileError(kFileNotFound) when only the last component is.
std::string ResolveIgnoringCase(const std::string& base, const std::string& relative);

// As ResolveIgnoringCase, but the last component must be a folder too (or a link to one); a
// missing one throws FileError(kInvalidFilename). Folders on the way are always matched among
// folders only, so a file "music" never hides a folder "Music".
std::string ResolveFolderIgnoringCase(const std::string& base, const std::string& relative);

// `name` inside `folder`.
std::string Join(const std::string& folder, const std::string& name);
// The folder part of `path`: "." when it has none, "/" for an entry of the root.
std::string FolderOf(const std::string& path);
// True when `path` is a folder (links followed).
bool FolderExists(const std::string& path);

// Reads exactly `count` bytes of the open file `fd` from byte `offset` on (the file's own
// position stays where it was); fewer than asked throws FileError(kReadBeyondEnd).
void ReadExactlyAt(int fd, void* into, std::uint64_t count, std::uint64_t offset);

// A file opened for reading only, never blocking: a folder fails as access denied at once, and
// anything else that is not a regular file (a FIFO, a device, a socket) as kNotAFile. Closed by
// the destructor.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // The file's size when it was opened.
  std::uint64_t Size() const { return size_; }
  // Reads exactly `count` bytes; fewer than asked throws FileError(kReadBeyondEnd).
  void ReadExactly(void* into, std::uint64_t count);

 private:
  int fd_;
  std::uint64_t size_ = 0;
  std::uint64_t read_ = 0;  // where the next read begins
};

// Reads a whole file (regular files only, as ReadOnlyFile).
std::string ReadWholeFile(const std::string& path);

// The process's current folder, as an absolute path.
std::string CurrentFolder();

}  // namespace orvane::fs
