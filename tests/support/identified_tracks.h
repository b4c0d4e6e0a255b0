#pragma once
// Tracks whose every sample names its track and frame, so that a captured output stream can be
// checked frame by frame against the concatenation it should be: a gap, a lost frame, a swapped
// channel or a track out of order shows as the first frame that differs.
//
// Frame f of the track with id t is the stereo pair (left = t, right = f % 32767 + 1). No sample
// is ever zero, so silence (all-zero frames) is never mistaken for music.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"  // ReadBinaryFile, for the recordings these are checked in

namespace orvane::test {

inline constexpr int kMaxTrackId = 32767;
inline constexpr std::uint64_t kFrameFold = 32767;  // frame numbers repeat after this many

// One entry of a list as it should sound. Ids are 1..32767 and distinct per entry.
struct IdentifiedTrack {
  int id;
  std::uint64_t byteLength;  // the file's length: any, odd and zero included
};

// The frames that play of a track of `byteLength` bytes: a trailing partial frame does not.
inline std::uint64_t WholeFrames(std::uint64_t byteLength) {
  return byteLength / 4;
}

// The bytes of the track (16-bit little-endian stereo). An odd tail holds the first bytes of
// the next frame, which must not be heard.
std::string IdentifiedTrackBytes(int id, std::uint64_t byteLength);

// Writes the track where the player looks for `name` in `gameFolder`:
// <gameFolder>/Music/<the name's first three characters>/<name>.raw. Returns the file's path.
std::string WriteIdentifiedTrack(const std::string& gameFolder, const std::string& name,
                                 const IdentifiedTrack& track);

// Writes one track of each length into `gameFolder`, with ids 1, 2, ... named snd_01, snd_02,
// ..., and appends their names to `names`.
std::vector<IdentifiedTrack> WriteIdentifiedList(const std::string& gameFolder,
                                                 const std::vector<std::uint64_t>& lengths,
                                                 std::vector<std::string>& names);

// Comparison of a captured stream (16-bit little-endian stereo bytes) with the expected list.
struct StreamCheck {
  bool ok = false;
  std::string failure;                   // the first mismatch in words; empty when ok
  std::uint64_t leadingSilence = 0;      // all-zero frames before the first frame of music
  std::uint64_t matchedFrames = 0;       // how far into the expected concatenation the capture got
  std::uint64_t underruns = 0;           // tolerated underruns (kTolerateInsideTracks only)
  std::uint64_t underrunLostFrames = 0;  // frames the server dropped in them
};

enum class StreamEnd {
  kComplete,      // every frame of every track, then only silence
  kMayStopEarly,  // a prefix of the concatenation (playback was stopped), then only silence
};

enum class Underruns {
  kFail,
  // A sound server starved of data on a busy machine plays silence and then drops what came
  // too late: a run of silence strictly inside a track, after which the same track goes on at
  // the frame due or a later one. Such a run is counted, not failed. A gap or a loss at a
  // boundary between tracks still fails, and so does a repeated or foreign frame.
  kTolerateInsideTracks,
  // The same, and also a few frames skipped with no silence before them, strictly inside a
  // track: what Wine's PulseAudio driver was seen to drop on a loaded machine (4 frames in the
  // middle of a track). A boundary must still be exact.
  kTolerateDropsInsideTracks,
};

// Leading and trailing silence are allowed; between the first and the last frame of music the
// stream must be exactly the whole frames of the tracks, one after another, from frame
// `fromFrame` of that concatenation on (0: from its start; later: a stream that went on from
// there, after a resume). A trailing partial frame of the capture is ignored.
StreamCheck CheckIdentifiedStream(std::string_view captured,
                                  const std::vector<IdentifiedTrack>& tracks,
                                  StreamEnd end = StreamEnd::kComplete,
                                  Underruns underruns = Underruns::kFail,
                                  std::uint64_t fromFrame = 0);

// What happened at the boundary between entry `index` and entry `index + 1` of the list, as
// found in a capture that may hold gaps or losses (another player's output, say).
struct BoundaryReport {
  std::size_t index;
  bool found;                   // both tracks were heard at all
  std::int64_t insertedFrames;  // frames heard between the last frame of one track and the
                                // first of the next that belong to neither (silence, mostly)
  std::int64_t lostFrames;      // frames of the two tracks that were not heard at the boundary
};

// One report per pair of neighbouring entries that both have frames (empty tracks are left
// out of the pairing). Frame numbers are exact for tracks of up to 32767 frames (1.48 s).
std::vector<BoundaryReport> MeasureBoundaries(std::string_view captured,
                                              const std::vector<IdentifiedTrack>& tracks);

// Where the music of one track broke off between two of its frames: silence heard inside it (the
// stream ran dry), frames of it never heard, or both. Found from the capture alone, so it holds
// for any list; the boundaries between tracks are MeasureBoundaries' business.
struct InsideGap {
  std::uint64_t capturedAt;  // the capture's frame where the track goes on
  int id;
  std::uint64_t trackFrame;  // the track's frame after which it broke off (folded: % 32767)
  std::uint64_t silentFrames;
  std::uint64_t lostFrames;
};
std::vector<InsideGap> GapsInsideTracks(std::string_view captured);

// The position in the expected concatenation (in frames, counted from its start) just after
// the last frame of music in the capture; nullopt when no music was heard. Exact for tracks of
// up to 32767 frames.
std::optional<std::uint64_t> LastHeardStreamFrame(std::string_view captured,
                                                  const std::vector<IdentifiedTrack>& tracks);

// The position in the expected concatenation (in frames) of the first frame of music in the
// capture; nullopt when no music was heard. Exact for tracks of up to 32767 frames.
std::optional<std::uint64_t> FirstHeardStreamFrame(std::string_view captured,
                                                   const std::vector<IdentifiedTrack>& tracks);

// Where the last frame of the track with id `id` lies in a capture, and which of its frames it
// is; nullopt when none of it was heard. Exact for tracks of up to 32767 frames.
struct HeardFrame {
  std::uint64_t captureEnd;  // one past its place in the capture, in frames
  std::uint64_t trackEnd;    // one past its frame number in the track
};
std::optional<HeardFrame> LastHeardFrameOf(std::string_view captured, int id);

// A capture with its silence taken out: the music alone, and where it fell silent between its
// first and last frame (a pause held, or a gap). A stream paused and resumed without losing or
// repeating anything is, as music, exactly the stream played straight through.
struct SilentRun {
  std::uint64_t musicFrames;  // frames of music before it
  std::uint64_t frames;       // its length
};
struct SplitCapture {
  std::string music;
  std::vector<SilentRun> silences;  // inside the music only: not before or after it
};
SplitCapture SplitSilence(std::string_view captured);

}  // namespace orvane::test
