#pragma once
// Play-list files: plain text, one track name per line, each line ended by CR LF, names written
// as the bytes they are. No window is involved, so reader and writer can be tested and fuzzed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/game_folder.h"
#include "library/track_names.h"
#include "playlist/playlist.h"

namespace orvane {

// The file's contents for a list: each name followed by "\r\n"; an empty list gives "".
std::string FormatPlaylist(const std::vector<TrackName>& names);

// The names in a file's contents. Lenient: a line ends at LF, with or without a CR before it; a
// CR not followed by LF is dropped; the last line needs no line end; a Ctrl-Z (26) at the start
// of a line ends the file (inside a line it is an ordinary byte); lines of any length. Each
// line is trimmed of bytes 0 to 32 at both ends, and lines empty after trimming are skipped.
std::vector<TrackName> ParsePlaylist(const std::string& contents);

// The same rules applied to a file's text piece by piece, as it is read: each name is handed on
// as soon as its line is whole, so the text is never held whole.
class PlaylistParser {
 public:
  void Feed(std::string_view piece, const std::function<void(TrackName&&)>& take);
  // The end of the text: hands on a last line that had no line end.
  void Finish(const std::function<void(TrackName&&)>& take);
  // A Ctrl-Z at the start of a line has ended the list (or Finish was called).
  bool Ended() const { return ended_; }

 private:
  void TakeLine(std::string_view line, const std::function<void(TrackName&&)>& take);
  void TakeKeptLine(const std::function<void(TrackName&&)>& take);

  std::string line_;  // a line begun in an earlier piece, as it came
  bool ended_ = false;
};

// How far a load has come, read by the window while another thread loads; and the window's
// wish to stop it.
struct LoadProgress {
  std::atomic<std::uint64_t> bytes{0};  // the file's size, once it is open
  std::atomic<std::uint64_t> bytesRead{0};
  std::atomic<bool> cancelled{false};
};

// Thrown by a load whose LoadProgress was cancelled; nothing was changed.
struct LoadCancelled {};

// Reads a play-list file piece by piece and hands on each name. Throws FileError (a missing
// folder on the way as "Folder not found") or LoadCancelled.
void ReadPlaylistNames(const std::string& path, const std::function<void(TrackName&&)>& take,
                       LoadProgress* progress = nullptr);

// Reads and parses a play-list file. Throws FileError.
std::vector<TrackName> ReadPlaylistFile(const std::string& path);

// A list read from a file, with the names whose tracks could not be opened.
struct LoadedList {
  Playlist list;
  std::vector<Failure> failures;
};

// The first half of Load list: reads the file and looks each name up as it comes, into a new
// list built aside; a track that cannot be opened stays listed and is noted among the failures.
// Touches nothing but the file system, so it may run on a thread of its own. Throws FileError
// when the file cannot be read, LoadCancelled when `progress` was cancelled.
LoadedList ReadLoadedList(const GameFolder& game, const std::string& path,
                          LoadProgress* progress = nullptr);

// Load list: ReadLoadedList, then the list is replaced by the one read. A file that cannot be
// read throws FileError and leaves `list` as it was. The failures are returned for one message.
std::vector<Failure> LoadPlaylistFile(Playlist& list, const GameFolder& game,
                                      const std::string& path);

// The first entry whose line would not load back as that one entry: a name holding a line feed
// (it would load as two) or a carriage return (it would be dropped), or beginning with Ctrl-Z
// (it would end the list there). None when every entry loads back as it was, or as trimmed
// of blanks at its ends (which loading removes, and a list has always lost so).
std::optional<std::size_t> FirstUnsavableEntry(const std::vector<TrackName>& names);

// Thrown by WritePlaylistFile for a list with such an entry; nothing was written.
struct UnsavableEntry {
  std::size_t index;
};

// Puts back the lists whose save in place was cut short (see RestoreInterruptedSaves): every
// such list, or with `path` that file's alone. Those that could not be put back come back as
// failures (kKeptCopy) that say where their former contents are kept.
std::vector<Failure> RestoreInterruptedListSaves(const std::optional<std::string>& path = {});

// Writes the list so that a failure never destroys the former file (see WriteFileAtomically).
// A list with an entry the file cannot keep (FirstUnsavableEntry) is refused before anything
// is written: UnsavableEntry.
void WritePlaylistFile(const std::string& path, const std::vector<TrackName>& names);

}  // namespace orvane
