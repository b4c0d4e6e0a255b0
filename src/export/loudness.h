#pragma once
// The loudness of what an export writes, by EBU R128 (libebur128, in the codec module), for the
// ReplayGain tags: each file's own integrated loudness and sample peak, and an album's over all
// its files.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "export/codecs.h"

namespace orvane {

class Loudness {
 public:
  Loudness();  // 22,050 Hz stereo, the tracks' own format
  ~Loudness();
  Loudness(Loudness&&) noexcept;
  Loudness& operator=(Loudness&&) noexcept;

  // Interleaved 16-bit stereo frames.
  void Add(const std::int16_t* frames, std::size_t count);

  // Integrated loudness in LUFS; none for silence or nothing at all.
  std::optional<double> Integrated() const;
  // The largest sample's magnitude, 1.0 being full scale.
  double Peak() const;

  // The integrated loudness of several measurements taken together.
  static std::optional<double> Integrated(const std::vector<const Loudness*>& parts);

 private:
  std::unique_ptr<CodecMeter> meter_;
};

// ReplayGain 2.0 sets music at -18 LUFS; Opus's R128 gains refer to -23 LUFS.
inline constexpr double kReplayGainReference = -18.0;
inline constexpr double kR128Reference = -23.0;

}  // namespace orvane
