#include "playback/time_display.h"

#include <charconv>

#include "library/audio_format.h"

namespace orvane {

namespace {

// Written without printf: the caption is made ten times a second, and printf's format parsing
// was most of what that cost.
void AppendTime(std::string& out, std::uint64_t bytes) {
  const std::uint64_t s = bytes / kBytesPerSecond;
  char hours[20];
  out.append(hours, std::to_chars(hours, hours + sizeof hours, s / 3600).ptr);
  const char rest[] = {
      ':', static_cast<char>('0' + s / 600 % 6), static_cast<char>('0' + s / 60 % 10),
      ':', static_cast<char>('0' + s / 10 % 6),  static_cast<char>('0' + s % 10)};
  out.append(rest, sizeof rest);
}

}  // namespace

std::string FormatTime(std::uint64_t bytes) {
  std::string text;
  AppendTime(text, bytes);
  return text;
}

std::string FormatCaption(std::string_view program, std::uint64_t elapsedBytes,
                          std::uint64_t totalBytes) {
  std::string caption;
  caption.reserve(program.size() + 64);  // room for both times at their longest
  caption.append(program).append(": ");
  AppendTime(caption, elapsedBytes);
  caption.append(" (");
  AppendTime(caption, totalBytes);
  caption += ')';
  return caption;
}

}  // namespace orvane
