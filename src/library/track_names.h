#pragma once
// How a track's name ties to its file, and which tracks are a group's regular ones.
// A track name is the file's name without ".raw", kept as bytes. Its characters are read as
// UTF-8 whatever the locale, a byte that is not UTF-8 counting as one character.

#include <string>

namespace orvane {

using TrackName = std::string;

// The track file's location relative to the game folder, built from the name alone:
// "music/" + the name's first three characters (all of it when shorter) + "/" + name + ".raw".
std::string TrackFileName(const TrackName& name);

// The track file's own name inside its group folder: name + ".raw".
std::string TrackFileEntry(const TrackName& name);

// The group folder that the name locates the track in: its first three characters (all of it
// when shorter).
std::string TrackGroup(const TrackName& name);

// True when `track` is a regular track of `group`: it begins with the group's name (compared
// ignoring case under the user's locale), is exactly 6 characters long, and its fourth
// character is '_'. Every other file of a group is a transition piece.
bool IsRegularTrack(const std::string& group, const TrackName& track);

// The track name of a file name: the name less its last four characters (".raw").
TrackName TrackNameFromFile(const std::string& fileName);

// True when a directory entry's name ends in ".raw", ignoring case.
bool HasTrackExtension(const std::string& fileName);

}  // namespace orvane
