#pragma once
#include <string>

#include "platform/file_error.h"

namespace orvane::fs {

// Replaces `path` with `contents` so that a failure never leaves a half-written file: writes a
// temporary file in the same folder, checks every write (a short write is a failure), syncs it
// and renames it over `path`. On any failure the former file is untouched, the temporary file is
// removed and FileError is thrown (disk full 101, access denied 5, missing folder 3, ...).
// An existing file keeps its permissions (and its owner, where allowed); a new one gets those of
// any newly created file. A symbolic link is written through: the file it points to is
// replaced and the link stays. A file we may not write, or a target that is not a regular file
// (a folder, a FIFO, a device), fails as access denied and is left alone.
//
// A save cut short (the process killed, the machine down) leaves the target as it was or
// wholly replaced, and at most that save's temporary file, ".<name>.<8 letters>.tmp", beside
// it. The next save of the same target removes such leftovers: files of ours, unchanged for
// ten seconds and locked by no running save.
void WriteFileAtomically(const std::string& path, const std::string& contents);

}  // namespace orvane::fs
