#pragma once
// The SDL2 backend: SDL's audio thread pulls from the queue through its callback. SDL picks the
// sound system (SDL_AUDIODRIVER decides when set); its disk and dummy drivers are the test
// devices.

#include <memory>

#include "playback/output_backend.h"

namespace orvane {

std::unique_ptr<OutputBackend> MakeSdlOutput();

}  // namespace orvane
