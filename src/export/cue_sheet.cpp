/*
 * Builds a CUE sheet as one string: the titles and the file name go through Quoted, and each start
 * frame goes through CueTime to become a position in 75ths of a second.
 */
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
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    char number[32];
    // Tracks are numbered from 01 by their place in the list.
    std::snprintf(number, sizeof number, "%02zu", i + 1);
    text += std::string("  TRACK ") + number + " AUDIO\r\n";
    text += "    TITLE " + Quoted(tracks[i].title) + "\r\n";
    text += "    INDEX 01 " + CueTime(tracks[i].startFrame) + "\r\n";
  }
  return text;
}

}  // namespace orvane
