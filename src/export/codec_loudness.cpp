// The codec module's loudness measurement: libebur128.

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "export/codec_guard.h"
#include "export/codec_module.h"
#include "library/audio_format.h"

namespace orvane::codec {

namespace {

// The histogram keeps the state's size fixed, however long the music.
constexpr int kMode = EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_HISTOGRAM;

// The library reports success with minus infinity when no block passes its loudness gate, as with
// silence, so the value is checked as well as the result code.
std::optional<double> Finite(int result, double lufs) {
  if (result != EBUR128_SUCCESS || !std::isfinite(lufs)) return std::nullopt;
  return lufs;
}

// Owns one libebur128 state from construction to destruction; copying is deleted because two
// owners would destroy the same state twice.
class Meter final : public CodecMeter {
 public:
  Meter() : state_(ebur128_init(kChannels, kSampleRate, kMode)) {
    if (state_ == nullptr) throw std::bad_alloc();
  }
  ~Meter() override { ebur128_destroy(&state_); }
  Meter(const Meter&) = delete;
  Meter& operator=(const Meter&) = delete;

  bool Add(const std::int16_t* frames, std::size_t count) override {
    return count == 0 || ebur128_add_frames_short(state_, frames, count) == EBUR128_SUCCESS;
  }

  std::optional<double> Integrated() const override {
    double lufs = 0;
    const int result = ebur128_loudness_global(state_, &lufs);
    return Finite(result, lufs);
  }

  // The largest absolute sample of any channel, on a scale where 1.0 is full: channel peaks of 0.5
  // and 0.8 give 0.8. A channel whose query fails counts as 0.
  double Peak() const override {
    double peak = 0;
    for (unsigned channel = 0; channel < kChannels; ++channel) {
      double channelPeak = 0;
      if (ebur128_sample_peak(state_, channel, &channelPeak) == EBUR128_SUCCESS)
        peak = std::max(peak, channelPeak);
    }
    return peak;
  }

  ebur128_state* state() const { return state_; }

 private:
  ebur128_state* state_;
};

}  // namespace

std::unique_ptr<CodecMeter> NewMeter() {
  try {
    return std::make_unique<Meter>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Gates the blocks of all the meters together, which is not the average of their separate results.
// Each pointer must be a non-null Meter, since the cast is unchecked.
std::optional<double> Integrated(const std::vector<const CodecMeter*>& meters) {
  std::vector<ebur128_state*> states;
  for (const CodecMeter* meter : meters)
    states.push_back(static_cast<const Meter*>(meter)->state());
  if (states.empty()) return std::nullopt;
  double lufs = 0;
  const int result = ebur128_loudness_global_multiple(states.data(), states.size(), &lufs);
  return Finite(result, lufs);
}

}  // namespace orvane::codec
