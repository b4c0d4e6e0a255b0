#pragma once
// Where a path really leads, every link followed, and how long a name the file system holds.

#include <cstddef>
#include <optional>
#include <string>

namespace orvane::fs {

// The canonical absolute path of an existing `path`, every link followed; FileError when it
// cannot be told (the system's code).
std::string RealPath(const std::string& path);
// The same, or none when it cannot be told; on POSIX systems errno then says why.
std::optional<std::string> TryRealPath(const std::string& path);

// The longest name, in bytes of UTF-8, that a folder of the file system can hold.
std::size_t LongestNameBytes();

}  // namespace orvane::fs
