#include "playlist/playlist_file.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/atomic_write.h"
#include "platform/file_system.h"

namespace orvane {

namespace {

constexpr char kEndOfFile = 26;  // Ctrl-Z

bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::string FormatPlaylist(const std::vector<TrackName>& names) {
  std::size_t size = 0;
  for (const TrackName& name : names) size += name.size() + 2;
  std::string contents;
  contents.reserve(size);
  for (const TrackName& name : names) {
    contents += name;
    contents += "\r\n";
  }
  return contents;
}

std::vector<TrackName> ParsePlaylist(const std::string& contents) {
  std::vector<TrackName> names;
  const std::size_t size = contents.size();
  std::size_t lineStart = 0;
  while (lineStart < size && contents[lineStart] != kEndOfFile) {
    std::size_t lineEnd = contents.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = size;
    const std::size_t next = lineEnd == size ? size : lineEnd + 1;

    // A CR is itself a trimmed byte, so trimming the raw line first and dropping the CRs left
    // inside it afterwards gives the same name; each byte is looked at a bounded number of times.
    std::size_t first = lineStart;
    std::size_t last = lineEnd;
    while (first < last && IsTrimmed(contents[first])) ++first;
    while (last > first && IsTrimmed(contents[last - 1])) --last;
    if (first < last) {
      TrackName name;
      name.reserve(last - first);
      // Searches stay within the line, so no byte is looked at again for a later line.
      const char* run = contents.data() + first;
      const char* const end = contents.data() + last;
      while (run < end) {
        const void* found = std::memchr(run, '\r', static_cast<std::size_t>(end - run));
        const char* cr = found ? static_cast<const char*>(found) : end;
        name.append(run, cr);
        run = cr + 1;
      }
      names.push_back(std::move(name));
    }
    lineStart = next;
  }
  return names;
}

std::vector<TrackName> ReadPlaylistFile(const std::string& path) {
  try {
    return ParsePlaylist(fs::ReadWholeFile(path));
  } catch (const FileError& error) {
    // As for a save: a missing folder on the way reads "Invalid filename", not "File not found".
    if (error.code() == file_code::kFileNotFound && !fs::FolderExists(fs::FolderOf(path)))
      throw FileError(file_code::kInvalidFilename);
    throw;
  }
}

std::vector<Failure> LoadPlaylistFile(Playlist& list, const GameFolder& game, const std::string& path) {
  const std::vector<TrackName> names = ReadPlaylistFile(path);
  // The new list is built aside and swapped in whole: running out of memory part-way leaves
  // the former list as it was, so the window never shows one list while holding another.
  Playlist loaded;
  std::vector<Failure> failures = AddAllPlaylistItems(loaded, game, names);
  std::swap(list, loaded);
  return failures;
}

void WritePlaylistFile(const std::string& path, const std::vector<TrackName>& names) {
  fs::WriteFileAtomically(path, FormatPlaylist(names));
}

}  // namespace orvane
