#include "playback/time_display.h"

#include <cinttypes>
#include <cstdio>

#include "playback/audio_format.h"

namespace orvane {

std::string FormatTime(std::uint64_t bytes) {
  const std::uint64_t s = bytes / kBytesPerSecond;
  char text[48];
  std::snprintf(text, sizeof text, "%" PRIu64 ":%d%d:%d%d", s / 3600, static_cast<int>(s / 600 % 6),
                static_cast<int>(s / 60 % 10), static_cast<int>(s / 10 % 6),
                static_cast<int>(s % 10));
  return text;
}

std::string FormatCaption(std::string_view program, std::uint64_t elapsedBytes,
                          std::uint64_t totalBytes) {
  return std::string(program) + ": " + FormatTime(elapsedBytes) + " (" + FormatTime(totalBytes) +
         ")";
}

}  // namespace orvane
