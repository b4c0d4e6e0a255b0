/*
 * Turns measured loudness and peaks into tag text and hands finished tags to the codec module. A
 * gain is the reference level minus the measured loudness, so music louder than the reference gets
 * a negative one. Building the comments touches no file; a failed status while adding them goes
 * through ThrowIfFailed.
 */
#include "export/gain_tags.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "export/codecs.h"
#include "export/loudness.h"

namespace orvane {

namespace {

// Fixed decimals whatever the locale's decimal point.
std::string Decimal(double value, int decimals) {
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, result.ptr);
}

// Counts in steps of 1/256 dB: -3.5 dB gives "-896". Clamping before rounding keeps the number
// within a signed 16-bit range.
std::string Q78(double gainDb) {
  const long value = std::lround(std::clamp(gainDb * 256.0, -32768.0, 32767.0));
  return std::to_string(value);
}

}  // namespace

std::vector<Comment> ReplayGainComments(const GainFigures& gain, GainPart part) {
  const bool track = part == GainPart::kTrack;
  const std::string prefix = track ? "REPLAYGAIN_TRACK_" : "REPLAYGAIN_ALBUM_";
  const std::optional<double>& loudness = track ? gain.trackLoudness : gain.albumLoudness;
  std::vector<Comment> comments;
  // Without a measured loudness only the peak is written; -14.79 LUFS gives "-3.21 dB".
  if (loudness)
    comments.emplace_back(prefix + "GAIN", Decimal(kReplayGainReference - *loudness, 2) + " dB");
  comments.emplace_back(prefix + "PEAK", Decimal(track ? gain.trackPeak : gain.albumPeak, 6));
  return comments;
}

std::vector<Comment> R128Comments(const GainFigures& gain) {
  std::vector<Comment> comments;
  if (gain.trackLoudness)
    comments.emplace_back("R128_TRACK_GAIN", Q78(kR128Reference - *gain.trackLoudness));
  if (gain.albumLoudness)
    comments.emplace_back("R128_ALBUM_GAIN", Q78(kR128Reference - *gain.albumLoudness));
  return comments;
}

void AddFlacComments(const std::string& path, const std::vector<Comment>& comments) {
  ThrowIfFailed(LoadedCodecs().AddFlacComments(path, comments));
}

void CopyOpusWithComments(int in, int out, const std::vector<Comment>& comments) {
  ThrowIfFailed(LoadedCodecs().CopyOpusWithComments(in, out, comments));
}

}  // namespace orvane
