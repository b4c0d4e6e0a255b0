/*
 * Wraps one codec-module meter per measurement: frames go in through Add, figures are read back,
 * and a missing meter or refused Add becomes std::bad_alloc.
 */
#include "export/loudness.h"

#include <new>

namespace orvane {

Loudness::Loudness() : meter_(LoadedCodecs().NewMeter()) {
  if (!meter_) throw std::bad_alloc();
}

Loudness::~Loudness() = default;
Loudness::Loudness(Loudness&&) noexcept = default;
Loudness& Loudness::operator=(Loudness&&) noexcept = default;

void Loudness::Add(const std::int16_t* frames, std::size_t count) {
  if (!meter_->Add(frames, count)) throw std::bad_alloc();
}

std::optional<double> Loudness::Integrated() const {
  return meter_->Integrated();
}

double Loudness::Peak() const {
  return meter_->Peak();
}

// Hands over the meters themselves, because gated loudness cannot be averaged from the files'
// separate results.
std::optional<double> Loudness::Integrated(const std::vector<const Loudness*>& parts) {
  std::vector<const CodecMeter*> meters;
  for (const Loudness* part : parts) meters.push_back(part->meter_.get());
  return LoadedCodecs().Integrated(meters);
}

}  // namespace orvane
