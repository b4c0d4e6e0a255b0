#include "playback/output/wave_out.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "playback/output/output_module.h"

namespace orvane {

namespace {

void Note(std::string& reasons, const std::string& reason) {
  reasons += (reasons.empty() ? "" : "; ") + reason;
}

// Whether SDL_AUDIODRIVER leaves the choice to us: unset, empty, or naming SDL's PulseAudio
// driver first (SDL takes a comma-separated list, and driver names in any case). SDL's driver
// can neither drop what the server holds at a Stop nor ask for large requests, so a deep
// buffer there would be heard after every Stop; our own stream does both.
bool OursToChoose(const char* driver) {
  if (driver == nullptr) return true;
  std::string first(driver, std::strcspn(driver, ","));
  std::transform(first.begin(), first.end(), first.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return first.empty() || first == "pulseaudio";
}

}  // namespace

std::unique_ptr<OutputBackend> SystemOutput(const std::string& clientName, std::string& why) {
  // A PulseAudio server that answers (PulseAudio's own or PipeWire's) gets our own stream, with a
  // long buffer and a flush on reset. SDL plays everywhere else, and alone whenever the user
  // names another of its drivers.
  std::string reasons;
  std::string made;
  bool unanswered = false;
  if (OursToChoose(std::getenv("SDL_AUDIODRIVER"))) {
    if (auto pulse = MakeOutput(OutputModule::kPulse, made); !pulse) {
      Note(reasons, made);
    } else if (std::optional<std::string> reason = pulse->Open(clientName)) {
      Note(reasons, "libpulse: " + *reason);
      unanswered = *reason == kNoAnswerReason;
    } else {
      return pulse;
    }
  }
  // A PulseAudio server that is there and does not answer is the desktop's sound system, and
  // SDL would only wait on it again.
  if (!unanswered) {
    if (auto sdl = MakeOutput(OutputModule::kSdl, made); !sdl) {
      Note(reasons, made);
    } else if (std::optional<std::string> reason = sdl->Open(clientName)) {
      Note(reasons, *reason);
    } else {
      return sdl;
    }
  }
  why = std::move(reasons);
  return nullptr;
}

}  // namespace orvane
