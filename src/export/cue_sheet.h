#pragma once
// The CUE sheet beside a list exported as one gapless file: a track per entry, each starting
// where its first frame lies in the file.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

struct CueTrack {
  std::string title;         // UTF-8 text
  std::uint64_t startFrame;  // in the tracks' own 22,050 Hz frames, from the file's start
};

// CUE sheets count time in 75ths of a second: 294 of our frames each. A start is rounded to the
// nearest, so a marker is never more than 147 frames (6.7 ms) from the boundary.
inline constexpr std::uint64_t kFramesPerCueFrame = 294;

// "MM:SS:FF" for a position; the minutes go past 99 for lists that long.
std::string CueTime(std::uint64_t frame);

// The sheet's text: the title, the audio file by its name (no folder), the genre, and the
// tracks. A double quote in a text, which the format cannot hold, becomes a single one. Entries
// shorter than a 75th of a second that would share a start with the next one are left out.
std::string CueSheetText(const std::string& title, const std::string& audioFile,
                         const std::vector<CueTrack>& tracks);

}  // namespace orvane
