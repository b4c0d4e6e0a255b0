#pragma once
// The loudness tags libsndfile has no field for, added to a finished file: ReplayGain 2.0's
// track and album gain and peak as Vorbis comments of a FLAC file (through libFLAC's metadata
// editor), and for Ogg Opus the R128 track and album gains that RFC 7845 defines instead
// (RFC 7845 asks Opus files not to carry ReplayGain tags, which players would apply twice).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export/codecs.h"

namespace orvane {

struct GainFigures {
  std::optional<double> trackLoudness;  // LUFS; none for silence
  double trackPeak = 0;                 // 1.0: full scale
  std::optional<double> albumLoudness;
  double albumPeak = 0;
};

// "REPLAYGAIN_TRACK_GAIN" = "-3.21 dB", "REPLAYGAIN_TRACK_PEAK" = "0.812345", or the album's
// two ("REPLAYGAIN_ALBUM_..."). No gain for music too quiet to measure.
enum class GainPart { kTrack, kAlbum };
std::vector<Comment> ReplayGainComments(const GainFigures& gain, GainPart part);
// "R128_TRACK_GAIN" and "R128_ALBUM_GAIN": Q7.8 gains to -23 LUFS, as whole numbers.
std::vector<Comment> R128Comments(const GainFigures& gain);

// Appends the comments to the FLAC file's Vorbis comment block, in the room its sink reserved
// there (written in place, not the whole file again). Throws FileError or EncoderError.
void AddFlacComments(const std::string& path, const std::vector<Comment>& comments);

// Copies the Ogg Opus stream read from `in` to `out` with the comments added to its OpusTags
// packet; every audio page is copied byte for byte. Throws FileError or EncoderError.
void CopyOpusWithComments(int in, int out, const std::vector<Comment>& comments);

}  // namespace orvane
