#pragma once
// Play-list files: plain text, one track name per line, each line ended by CR LF, names written
// as the bytes they are. No window is involved, so reader and writer can be tested and fuzzed.

#include <string>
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

// Reads and parses a play-list file. Throws FileError; reads it whole before returning, so the
// caller can leave its current list alone when this fails.
std::vector<TrackName> ReadPlaylistFile(const std::string& path);

// Load list: reads the file whole first, so a file that cannot be read throws FileError and
// leaves `list` as it was. Only then is the list replaced by the file's names, each added
// through AddAllPlaylistItems: a track that cannot be opened stays listed, loading goes on, and
// the failures are returned for one message.
std::vector<Failure> LoadPlaylistFile(Playlist& list, const GameFolder& game, const std::string& path);

// Writes the list so that a failure never destroys the former file (see WriteFileAtomically).
void WritePlaylistFile(const std::string& path, const std::vector<TrackName>& names);

}  // namespace orvane
