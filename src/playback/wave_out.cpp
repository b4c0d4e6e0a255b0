#include "playback/wave_out.h"

#include "playback/output_backend.h"
#include "playback/sdl_output.h"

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
  auto backend = MakeSdlOutput();
  if (auto reason = backend->Open(clientName)) return reason;
  backend_ = std::move(backend);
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

void WaveOut::Close() {
  if (!backend_) return;
  backend_->Close();
  backend_.reset();
}

}  // namespace orvane
