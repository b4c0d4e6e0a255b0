#pragma once
// How a path relative to a folder is followed down, part by part: the same on every system; only
// what one part may be and how a folder's entry is matched (the case, the spelling) are each
// system's own (file_system.cpp, file_system_win32.cpp). The file system layer's own; nothing
// else includes it.

#include <optional>
#include <string>
#include <vector>

namespace orvane::fs::resolution {

// Whether `part` may be one part of a relative path here: none is empty, "." or "..", and none
// holds what the system would read as more than one name. Each system's own.
bool IsPlainPart(const std::string& part);

// The entry of `folder` that `name` denotes, spelt as the folder holds it; none when there is
// none (with `needFolder`, none that is a folder or leads to one). FileError for a folder that
// cannot be read. Each system's own.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name,
                                     bool needFolder);

// `relative` split at each '/'; FileError(kInvalidFilename) when a part is not plain.
std::vector<std::string> SplitComponents(const std::string& relative);

// `base` joined with each part of `relative` as FindEntry finds it. A missing last part is
// FileError(kFileNotFound) when it names a file, a missing folder on the way (or a missing
// last folder) FileError(kInvalidFilename).
std::string Resolve(const std::string& base, const std::string& relative, bool lastIsFolder);

}  // namespace orvane::fs::resolution
