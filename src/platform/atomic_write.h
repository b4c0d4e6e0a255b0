#pragma once
#include <string>

#include "platform/file_error.h"

namespace orvane::fs {

// Replaces `path` with `contents` so that a failure never leaves a half-written file: writes a
// temporary file in the same folder, checks every write (a short write is a failure), syncs it
// and renames it over `path`. On any failure the former file is untouched, the temporary file is
// removed and FileError is thrown (disk full 101, access denied 5, missing folder 3, ...).
// An existing file keeps its permissions and its owner; a new one gets those of any newly
// created file.
//
// Where a new file cannot take the former one's place unchanged, the file is written in place
// instead: when it has other hard links, when its folder takes no new file (read-only), and
// when it belongs to another user (whom only root can give the new file, and whose file in a
// sticky folder only its owner may rename over). Its former contents are copied aside first
// (beside it, else into the user's cache folder, else into memory) and the copy is removed once
// the new contents are synced; when they cannot be written whole, the former ones are written
// back. A crash in between leaves the copy, ".<name>.<8 letters>.bak". A symbolic link is written
// through: the file it points to is replaced and the link stays. A file we may not write, or a
// target that is not a regular file (a folder, a FIFO, a device), fails as access denied and is
// left alone.
//
// A save cut short (the process killed, the machine down) leaves the target as it was or
// wholly replaced, and at most that save's temporary file, ".<name>.<8 letters>.tmp", beside
// it. The next save of the same target removes such leftovers: files of ours, unchanged for
// ten seconds and locked by no running save.
void WriteFileAtomically(const std::string& path, const std::string& contents);

}  // namespace orvane::fs
