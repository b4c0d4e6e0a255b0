#include "export/cue_sheet.h"

#include <algorithm>
#include <cstdio>

#include "export/export_plan.h"

namespace orvane {

namespace {

std::string Quoted(std::string text) {
  std::replace(text.begin(), text.end(), '"', '\'');
  // A line break would end the line the format expects the text on.
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return "\"" + text + "\"";
}

}  // namespace

std::string CueTime(std::uint64_t frame) {
  // Adding half of 294 before the division rounds to the nearest: frame 146 gives 0 and frame 147
  // gives 1. Frame 1,000,000 gives 3401, which is 45 seconds and 26 left over, so "00:45:26".
  const std::uint64_t cueFrames = (frame + kFramesPerCueFrame / 2) / kFramesPerCueFrame;
  char text[32];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu",
                static_cast<unsigned long long>(cueFrames / 75 / 60),
                static_cast<unsigned long long>(cueFrames / 75 % 60),
                static_cast<unsigned long long>(cueFrames % 75));
  return text;
}

std::string CueSheetText(const std::string& title, const std::string& audioFile,
                         const std::vector<CueTrack>& tracks) {
  std::string text = std::string("REM GENRE ") + kExportGenre + "\r\n";
  text += "TITLE " + Quoted(title) + "\r\n";
  text += "FILE " + Quoted(audioFile) + " WAVE\r\n";
  std::size_t number = 0;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const std::string start = CueTime(tracks[i].startFrame);
    // An entry that lasts less than a 75th of a second starts on the same CUE frame as the one
    // after it; a sheet's TRACKs must start strictly one after another, so only the last of
    // such a run, the one whose music is heard from that frame, gets a TRACK.
    if (i + 1 < tracks.size() && CueTime(tracks[i + 1].startFrame) == start) continue;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%02zu", ++number);
    text += std::string("  TRACK ") + digits + " AUDIO\r\n";
    text += "    TITLE " + Quoted(tracks[i].title) + "\r\n";
    text += "    INDEX 01 " + start + "\r\n";
  }
  return text;
}

}  // namespace orvane
