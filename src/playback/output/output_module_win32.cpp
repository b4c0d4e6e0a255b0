// The Windows program has no modules: its one backend, winmm's wave output, is built in, and the
// system's own device is that one.
#include "playback/output/output_module.h"
#include "playback/output/wave_out.h"
#include "playback/output/winmm_output.h"

namespace orvane {

std::unique_ptr<OutputBackend> SystemOutput(const std::string& clientName, std::string& why) {
  std::unique_ptr<OutputBackend> winmm = MakeWinmmOutput();
  if (std::optional<std::string> reason = winmm->Open(clientName)) {
    why = "winmm: " + *reason;
    return nullptr;
  }
  return winmm;
}

}  // namespace orvane
