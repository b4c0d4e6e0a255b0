#include "playlist/playlist_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/atomic_write.h"
#include "platform/file_system.h"

namespace orvane {

namespace {

constexpr char kEndOfFile = 26;  // Ctrl-Z
// A list file is read in pieces of this size: a long list is never held as text and as names
// at once.
constexpr std::uint64_t kPieceBytes = 1 << 20;

bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// The line less its trimmed bytes at both ends. A CR is itself a trimmed byte, so trimming the
// raw line first and dropping the CRs left inside it afterwards gives the same name.
std::string_view TrimEdges(std::string_view line) {
  std::size_t first = 0;
  std::size_t last = line.size();
  while (first < last && IsTrimmed(line[first])) ++first;
  while (last > first && IsTrimmed(line[last - 1])) --last;
  return line.substr(first, last - first);
}

}  // namespace

void PlaylistParser::Feed(std::string_view piece, const std::function<void(TrackName&&)>& take) {
  std::size_t at = 0;
  while (at < piece.size() && !ended_) {
    // A line starts where nothing of it has been kept yet.
    if (line_.empty() && piece[at] == kEndOfFile) {
      ended_ = true;
      return;
    }
    const void* found = std::memchr(piece.data() + at, '\n', piece.size() - at);
    if (found == nullptr) {
      line_.append(piece.substr(at));  // the line goes on in the next piece
      return;
    }
    const std::size_t lineEnd =
        static_cast<std::size_t>(static_cast<const char*>(found) - piece.data());
    if (line_.empty()) {
      TakeLine(piece.substr(at, lineEnd - at), take);  // the usual case: a line within a piece
    } else {
      line_.append(piece.substr(at, lineEnd - at));
      TakeKeptLine(take);
    }
    at = lineEnd + 1;
  }
}

void PlaylistParser::Finish(const std::function<void(TrackName&&)>& take) {
  if (!ended_ && !line_.empty()) TakeKeptLine(take);  // the last line needs no line end
  ended_ = true;
}

void PlaylistParser::TakeLine(std::string_view line, const std::function<void(TrackName&&)>& take) {
  const std::string_view trimmed = TrimEdges(line);
  if (trimmed.empty()) return;
  TrackName name(trimmed);
  if (name.find('\r') != std::string::npos) std::erase(name, '\r');
  take(std::move(name));
}

void PlaylistParser::TakeKeptLine(const std::function<void(TrackName&&)>& take) {
  // A line longer than a piece is trimmed where it lies and handed on as it is, so a line of a
  // hundred megabytes is never copied.
  const std::string_view trimmed = TrimEdges(line_);
  if (!trimmed.empty()) {
    const std::size_t first = static_cast<std::size_t>(trimmed.data() - line_.data());
    line_.resize(first + trimmed.size());
    line_.erase(0, first);
    std::erase(line_, '\r');
    take(std::move(line_));
  }
  line_ = std::string();
}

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
  const auto take = [&names](TrackName&& name) { names.push_back(std::move(name)); };
  PlaylistParser parser;
  parser.Feed(contents, take);
  parser.Finish(take);
  return names;
}

void ReadPlaylistNames(const std::string& path, const std::function<void(TrackName&&)>& take,
                       LoadProgress* progress) {
  std::optional<fs::ReadOnlyFile> file;
  try {
    file.emplace(path);
  } catch (const FileError& error) {
    // As for a save: a missing folder on the way reads "Folder not found", not "File not found".
    if (error.code() == file_code::kFileNotFound && !fs::FolderExists(fs::FolderOf(path)))
      throw FileError(file_code::kFolderNotFound);
    throw;
  }
  const std::uint64_t size = file->Size();
  if (progress) progress->bytes = size;
  std::string piece(static_cast<std::size_t>(std::min(size, kPieceBytes)), '\0');
  PlaylistParser parser;
  for (std::uint64_t done = 0; done < size && !parser.Ended();) {
    if (progress && progress->cancelled) throw LoadCancelled();
    const std::size_t count = static_cast<std::size_t>(std::min(size - done, kPieceBytes));
    file->ReadExactly(piece.data(), count);
    parser.Feed(std::string_view(piece.data(), count), take);
    done += count;
    if (progress) progress->bytesRead = done;
  }
  parser.Finish(take);
}

std::vector<TrackName> ReadPlaylistFile(const std::string& path) {
  std::vector<TrackName> names;
  ReadPlaylistNames(path, [&names](TrackName&& name) { names.push_back(std::move(name)); });
  return names;
}

LoadedList ReadLoadedList(const GameFolder& game, const std::string& path, LoadProgress* progress) {
  LoadedList loaded;
  TrackLookup lookup(game);
  // Each name is looked up as it is read: the file's text, the names read and the list are
  // never all held at once.
  ReadPlaylistNames(
      path,
      [&](TrackName&& name) {
        AddPlaylistItemNoting(loaded.list, lookup, std::move(name), loaded.failures);
      },
      progress);
  return loaded;
}

std::vector<Failure> LoadPlaylistFile(Playlist& list, const GameFolder& game,
                                      const std::string& path) {
  // The new list is built aside and swapped in whole: a file that cannot be read, or running
  // out of memory part-way, leaves the former list as it was.
  LoadedList loaded = ReadLoadedList(game, path);
  std::swap(list, loaded.list);
  return std::move(loaded.failures);
}

std::vector<Failure> RestoreInterruptedListSaves(const std::optional<std::string>& path) {
  std::vector<Failure> kept;
  for (fs::KeptCopy& copy : fs::RestoreInterruptedSaves(path))
    kept.push_back({std::move(copy.file), FailureKind::kKeptCopy, 0, std::move(copy.copy)});
  return kept;
}

std::optional<std::size_t> FirstUnsavableEntry(const std::vector<TrackName>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TrackName& name = names[i];
    if (name.find_first_of("\r\n") != std::string::npos) return i;
    if (!name.empty() && name.front() == kEndOfFile) return i;
  }
  return std::nullopt;
}

void WritePlaylistFile(const std::string& path, const std::vector<TrackName>& names) {
  if (std::optional<std::size_t> entry = FirstUnsavableEntry(names)) throw UnsavableEntry{*entry};
  fs::WriteFileAtomically(path, FormatPlaylist(names));
}

}  // namespace orvane
