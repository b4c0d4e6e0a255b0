#include "playback/output/stream_clock.h"

#include <algorithm>

#include "library/audio_format.h"

namespace orvane {

namespace {

constexpr std::int64_t kBytesPerSecondSigned = static_cast<std::int64_t>(kBytesPerSecond);

// Whole frames played in `micros` at the track format's rate.
std::int64_t BytesIn(StreamClock::Micros micros) {
  if (micros <= 0) return 0;
  const std::int64_t frames = micros * kSampleRate / 1'000'000;
  return frames * kBytesPerFrame;
}

}  // namespace

void StreamClock::Restart(std::int64_t index, Micros at) {
  index_ = index;
  at_ = at;
  running_ = false;
  taken_ = index;
  dry_ = false;
  Alive(at);
}

void StreamClock::Report(std::int64_t index, bool playing, Micros at) {
  index_ = index;
  at_ = at;
  if (playing) dry_ = false;  // it started again: what it said of running dry is behind it
  running_ = (playing || dry_) && !held_;
  Alive(at);
}

void StreamClock::Started(Micros at) {
  index_ = Heard(at);
  at_ = at;
  dry_ = false;
  running_ = !held_;
  Alive(at);
}

void StreamClock::RanDry(std::int64_t index, Micros at, Micros heardBy) {
  // Told again (a drain's answer after the underflow, say): the first word stands.
  if (dry_ && index == dryIndex_) return Alive(at);
  index_ = Heard(at);
  at_ = at;
  running_ = !held_;
  dry_ = true;
  dryIndex_ = index;
  heardBy_ = heardBy;
  Alive(at);
}

void StreamClock::Alive(Micros at) {
  lastLife_ = std::max(lastLife_, at);
}

void StreamClock::Hold(Micros at) {
  index_ = Heard(at);
  at_ = at;
  running_ = false;
  held_ = true;
}

void StreamClock::Go(Micros at) {
  index_ = Heard(at);
  at_ = at;
  held_ = false;
  running_ = true;
  // The server has not said yet that it plays on: until it does, the clock runs on no further
  // than it would after any other word of the server's.
  Alive(at);
}

std::int64_t StreamClock::Reckoned(Micros now) const {
  if (!running_) return index_;
  // A stream that ran dry stands where it ran dry once its sink has played all it held, also
  // when the server says nothing more.
  Micros until = lastLife_ + kRunOn;
  if (dry_) until = std::max(until, heardBy_);
  const std::int64_t run = index_ + BytesIn(std::min(now, until) - at_);
  if (!dry_) return run;
  return now >= heardBy_ ? dryIndex_ : std::min(run, dryIndex_);
}

std::int64_t StreamClock::Heard(Micros now) const {
  return std::min(Reckoned(now), taken_);
}

}  // namespace orvane
