/*
 * Turns looks at a player's clock into milliseconds of error against a recording. ClockAheadMs
 * first lets each sample estimate when the recording began, then takes the earliest estimate near
 * each sample, converts the sample's time into a count of recorded frames and asks
 * LastHeardStreamFrame how far the list had got by then. Summarise reduces those signed figures to
 * their extremes.
 */
#include "support/heard_clock.h"

#include <algorithm>
#include <cmath>

namespace orvane::test {

namespace {

constexpr double kFramesPerSecond = 22050;
constexpr double kEnvelopeSeconds = 2;  // each way around a sample

}  // namespace

std::vector<double> ClockAheadMs(std::string_view captured,
                                 const std::vector<IdentifiedTrack>& list,
                                 const std::vector<ClockSample>& samples) {
  // When the recording's first frame came, as each sample tells it: never later than the
  // truth, since the file only lags.
  std::vector<double> origin;
  origin.reserve(samples.size());
  // At 10 s, a file of 882000 bytes (220500 frames) puts the start at 0 s; one lagging at 793800
  // bytes puts it at 1 s, so the smallest estimate is the best.
  for (const ClockSample& s : samples)
    origin.push_back(s.seconds - static_cast<double>(s.recordedBytes / 4) / kFramesPerSecond);
  std::vector<double> ahead;
  ahead.reserve(samples.size());
  const std::uint64_t capturedFrames = captured.size() / 4;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    double first = origin[i];
    for (std::size_t j = 0; j < samples.size(); ++j)
      if (std::abs(samples[j].seconds - samples[i].seconds) <= kEnvelopeSeconds)
        first = std::min(first, origin[j]);
    // Not negative for samples from 0 s on, as `first` is at most this sample's own origin.
    const double at = (samples[i].seconds - first) * kFramesPerSecond;
    const auto frames = std::min<std::uint64_t>(capturedFrames, static_cast<std::uint64_t>(at));
    const std::uint64_t heard =
        LastHeardStreamFrame(captured.substr(0, frames * 4), list).value_or(0);
    const double position = static_cast<double>(samples[i].positionBytes / 4);
    ahead.push_back((position - static_cast<double>(heard)) * 1000.0 / kFramesPerSecond);
  }
  return ahead;
}

ClockFigures Summarise(const std::vector<double>& aheadMs) {
  ClockFigures f;
  if (aheadMs.empty()) return f;
  f.aheadMs = *std::max_element(aheadMs.begin(), aheadMs.end());
  // Readings of -30 and 10 give ahead 10, behind 30, worst 30; the clamp gives 0 when none is
  // behind.
  f.behindMs = std::max(0.0, -*std::min_element(aheadMs.begin(), aheadMs.end()));
  f.worstMs = std::max(std::abs(f.aheadMs), f.behindMs);
  return f;
}

}  // namespace orvane::test
