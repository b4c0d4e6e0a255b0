#pragma once
// The libpulse backend, for a PulseAudio server (PulseAudio's own, or PipeWire's
// pipewire-pulse). A stream with about 200 ms of buffer is refilled in large requests from the
// main loop's own thread, so the process wakes about ten times a second while playing; Reset
// flushes what the server holds, so Stop is heard at once. The position counts what the stream's
// own clock says has been heard, not what has been handed over.
//
// After a loss (the server went away) the position stays at the last that was heard, and the
// queued buffers stay queued, not done, until Reset or Close gives them back: the caller can
// reopen and resume from where the sound stopped.

#include <memory>

#include "playback/output_backend.h"

namespace orvane {

std::unique_ptr<OutputBackend> MakePulseOutput();

}  // namespace orvane
