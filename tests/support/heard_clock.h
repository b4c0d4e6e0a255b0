#pragma once
// A player's clock set against what a recording of the sink's monitor holds at the same moments.
// The recorder hands its file bytes over in bursts, so the file's length at a moment lags the
// monitor by up to a burst; the moment each recorded frame came is taken from the samples whose
// file was fullest for their time (the upper envelope over a few seconds around each sample),
// and what was heard then is where the list stood in the recording at that frame.

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/identified_tracks.h"

namespace orvane::test {

// One look at the clock: when (seconds on any steady clock), what it read (bytes of the list
// heard), and how long the recording's file was then.
struct ClockSample {
  double seconds = 0;
  std::uint64_t positionBytes = 0;
  std::uint64_t recordedBytes = 0;
};

// For each sample, how far the clock read ahead of what was heard, in milliseconds (behind is
// negative). The recording and the list start together: the list was played from its first
// frame, from a reset, while the recorder ran.
std::vector<double> ClockAheadMs(std::string_view captured,
                                 const std::vector<IdentifiedTrack>& list,
                                 const std::vector<ClockSample>& samples);

// The summary of ClockAheadMs: the worst distance either way, and the most it read ahead.
struct ClockFigures {
  double worstMs = 0;   // the largest |ahead|
  double aheadMs = 0;   // the largest ahead (may be negative: always behind)
  double behindMs = 0;  // the largest behind, as a positive figure
};
ClockFigures Summarise(const std::vector<double>& aheadMs);

}  // namespace orvane::test
