#pragma once
// Game folders built from a table of entries, for tests of the scan and of track lookups.

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvane::test {

enum class EntryKind { kFile, kFolder, kLink, kFifo };

// One entry of a fixture tree. `path` is relative to the game folder; for a file `contents` is
// what it holds, for a link it is the link's target (taken as is: relative to the link's folder
// unless absolute).
struct FixtureEntry {
  EntryKind kind;
  std::string path;
  std::string contents;
};

inline FixtureEntry File(std::string path, std::string contents = "") {
  return {EntryKind::kFile, std::move(path), std::move(contents)};
}
inline FixtureEntry Folder(std::string path) {
  return {EntryKind::kFolder, std::move(path), ""};
}
inline FixtureEntry Link(std::string path, std::string target) {
  return {EntryKind::kLink, std::move(path), std::move(target)};
}
inline FixtureEntry Fifo(std::string path) {
  return {EntryKind::kFifo, std::move(path), ""};
}

// Makes a FIFO at `path`; throws where that fails (and on Windows, whose folders hold none).
void MakeFifo(const std::string& path);

// Creates the entries in table order (folders on the way are made as needed).
void BuildTree(const TempDir& game, const std::vector<FixtureEntry>& entries);

// Writes each track as a file of `bytes` bytes at its usual place, Music/<first three>/<name>.raw
// (names here are ASCII).
void WriteTracks(const TempDir& game, const std::vector<std::string>& names, std::size_t bytes);

// The names in `folder` in the order readdir() gives them, "." and ".." left out: what a listing
// that keeps the file system's order must reproduce.
std::vector<std::string> ReaddirNames(const std::string& folder);

}  // namespace orvane::test
