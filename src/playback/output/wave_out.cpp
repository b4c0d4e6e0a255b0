#include "playback/output/wave_out.h"

#include <cstdlib>
#include <utility>

#include "playback/output/output_module.h"

namespace orvane {

std::unique_ptr<OutputBackend> SystemOutput(const std::string& clientName, std::string& why) {
  // A PulseAudio server that answers (PulseAudio's own or PipeWire's) gets our own stream, with a
  // long buffer and a flush on reset. SDL plays everywhere else, and alone whenever the user
  // names its driver.
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver == nullptr || *driver == '\0') {
    auto pulse = MakeOutput(OutputModule::kPulse, why);
    if (pulse && !pulse->Open(clientName)) return pulse;
  }
  auto sdl = MakeOutput(OutputModule::kSdl, why);
  if (!sdl) return nullptr;
  if (auto reason = sdl->Open(clientName)) {
    why = *reason;
    return nullptr;
  }
  return sdl;
}

WaveOut::WaveOut(OutputFactory factory) : factory_(std::move(factory)) {}

WaveOut::~WaveOut() {
  Close();
}

std::optional<std::string> WaveOut::Open(const std::string& clientName) {
  if (backend_) {
    if (!backend_->Lost()) return std::nullopt;
    Close();  // lost: start again from scratch
  }
  std::string why;
  backend_ = factory_(clientName, why);
  if (!backend_) return why;
  return std::nullopt;
}

std::optional<double> WaveOut::Volume() const {
  if (!backend_ || !backend_->IsOpen()) return std::nullopt;
  return backend_->Volume();
}

bool WaveOut::SetVolume(double level) {
  return backend_ && backend_->IsOpen() && backend_->SetVolume(level);
}

bool WaveOut::IsOpen() const {
  return backend_ && backend_->IsOpen();
}

bool WaveOut::Lost() {
  return !backend_ || backend_->Lost();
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
