#include "export/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "playback/audio_format.h"

namespace orvane {

namespace {

// The histogram keeps the state's size fixed, however long the music.
constexpr int kMode = EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_HISTOGRAM;

std::optional<double> Finite(int result, double lufs) {
  if (result != EBUR128_SUCCESS || !std::isfinite(lufs)) return std::nullopt;
  return lufs;
}

}  // namespace

struct Loudness::State {
  ebur128_state* s;
  State() : s(ebur128_init(kChannels, kSampleRate, kMode)) {
    if (s == nullptr) throw std::bad_alloc();
  }
  ~State() { ebur128_destroy(&s); }
};

Loudness::Loudness() : state_(std::make_unique<State>()) {}
Loudness::~Loudness() = default;
Loudness::Loudness(Loudness&&) noexcept = default;
Loudness& Loudness::operator=(Loudness&&) noexcept = default;

void Loudness::Add(const std::int16_t* frames, std::size_t count) {
  if (count > 0 && ebur128_add_frames_short(state_->s, frames, count) != EBUR128_SUCCESS)
    throw std::bad_alloc();
}

std::optional<double> Loudness::Integrated() const {
  double lufs = 0;
  const int result = ebur128_loudness_global(state_->s, &lufs);
  return Finite(result, lufs);
}

double Loudness::Peak() const {
  double peak = 0;
  for (unsigned channel = 0; channel < kChannels; ++channel) {
    double channelPeak = 0;
    if (ebur128_sample_peak(state_->s, channel, &channelPeak) == EBUR128_SUCCESS)
      peak = std::max(peak, channelPeak);
  }
  return peak;
}

std::optional<double> Loudness::Integrated(const std::vector<const Loudness*>& parts) {
  std::vector<ebur128_state*> states;
  for (const Loudness* part : parts) states.push_back(part->state_->s);
  if (states.empty()) return std::nullopt;
  double lufs = 0;
  const int result = ebur128_loudness_global_multiple(states.data(), states.size(), &lufs);
  return Finite(result, lufs);
}

}  // namespace orvane
