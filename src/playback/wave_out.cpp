#include "playback/wave_out.h"

#include <cstdlib>

#include "playback/output_backend.h"
#include "playback/output_module.h"

namespace orvane {

WaveOut::WaveOut() = default;

WaveOut::~WaveOut() {
  Close();
}

std::optional<std::string> WaveOut::Open(const std::string& clientName) {
  if (backend_) {
    if (backend_->IsOpen()) return std::nullopt;
    Close();  // lost: start again from scratch
  }
  // A PulseAudio server that answers (PulseAudio's own or PipeWire's) gets our own stream, with a
  // long buffer and a flush on reset. SDL plays everywhere else, and alone whenever the user
  // names its driver.
  std::string why;
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver == nullptr || *driver == '\0') {
    auto pulse = MakeOutput(OutputModule::kPulse, why);
    if (pulse && !pulse->Open(clientName)) {
      backend_ = std::move(pulse);
      return std::nullopt;
    }
  }
  auto sdl = MakeOutput(OutputModule::kSdl, why);
  if (!sdl) return why;
  if (auto reason = sdl->Open(clientName)) return reason;
  backend_ = std::move(sdl);
  return std::nullopt;
}

bool WaveOut::IsOpen() const {
  return backend_ && backend_->IsOpen();
}

bool WaveOut::Write(WaveHeader& header) {
  return backend_ && backend_->Write(header);
}

std::uint64_t WaveOut::Position() const {
  return backend_ ? backend_->Position() : 0;
}

void WaveOut::Reset() {
  if (backend_) backend_->Reset();
}

void WaveOut::Pause() {
  if (backend_) backend_->Pause();
}

void WaveOut::Resume() {
  if (backend_) backend_->Resume();
}

void WaveOut::Close() {
  if (!backend_) return;
  backend_->Close();
  backend_.reset();
}

}  // namespace orvane
