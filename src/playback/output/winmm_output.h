#pragma once
// The Windows backend: winmm's wave output, built into the Windows program.

#include <memory>

#include "playback/output/output_backend.h"

namespace orvane {

// A backend on the user's default wave output device (the wave mapper), not yet open.
std::unique_ptr<OutputBackend> MakeWinmmOutput();

}  // namespace orvane
