#pragma once
// Our wave output layer: one output device in the track format, to which whole buffers are
// queued. Queued buffers play back to back in the order written, with no gap; each buffer's
// header gets WHDR_DONE when the device has played it or gave it back on a reset. The caller
// learns of a finished buffer only by looking at that flag. The sound-system backends lie
// behind this header; nothing above it knows which one plays.
//
// Opening and closing run on the device thread (see device_thread.h), so a sound server that
// does not answer never holds the caller: an open is begun, looked at, and either opens, fails
// with the sound system's reason, or is given up after kOpenLimit as a server that is not there.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "playback/wave_header.h"

namespace orvane {

class OutputBackend;

// How long an open may take before the sound system counts as not answering. libpulse's own
// part of it is bounded a little sooner, so its reason ("Timeout") is the one told.
inline constexpr std::chrono::milliseconds kOpenLimit{1000};

// What an open has come to.
enum class OpenState { kOpen, kOpening, kFailed };
struct OpenOutcome {
  OpenState state = OpenState::kFailed;
  std::string reason;                             // why it failed
  std::chrono::steady_clock::time_point begunAt;  // when the attempt told of began
  std::chrono::steady_clock::time_point endedAt;  // and when it failed
};

class WaveOut {
 public:
  WaveOut();
  ~WaveOut();  // closes
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;

  // Opens the user's default output device in the track format; the sound system shows it as
  // `clientName`. Begins an attempt unless the device is open or one is under way, and waits at
  // most `wait` for its outcome. A device that was lost is closed and opened afresh, since the
  // system may have changed. A PulseAudio server that answers (PulseAudio's own or PipeWire's)
  // gets a stream of our own, unless SDL_AUDIODRIVER is set: then SDL alone decides, as it does
  // everywhere else. A failure names what each sound system tried said, and is told once: the
  // next look begins a new attempt.
  OpenOutcome Opening(const std::string& clientName, std::chrono::milliseconds wait);

  // Opening, waiting for the outcome: nothing when the device is open, otherwise the sound
  // system's reason. For callers that may wait (tests, benchmarks), not the window.
  std::optional<std::string> Open(const std::string& clientName);

  // False also once an open device was lost (its sound server went away, or stopped answering).
  // Then Write queues nothing, and the position stays at what was last heard, so the caller can
  // reopen and go on from there. The libpulse backend keeps the buffers queued before the loss
  // until Reset or Close gives them back; SDL's drivers go on taking them into nothing. An open
  // that has succeeded meanwhile counts as open.
  bool IsOpen() const;

  // Queues the buffer behind those already queued. Only whole frames are played: a trailing
  // partial frame is left out, so the next buffer starts on the left channel. A zero-length
  // buffer is done at once. Without an open device nothing is queued and false is returned: the
  // header never becomes done.
  bool Write(WaveHeader& header);

  // Bytes of the queued buffers played since the device was opened or last reset: what has
  // been heard, where the sound system tells (libpulse: by the stream's own clock, which stands
  // while the server does not answer), else what was handed to it; 0 without a device.
  std::uint64_t Position() const;

  // Stops output at once, gives every queued buffer back done, and sets the position to 0.
  void Reset();

  // Gives every queued buffer back done and closes the device: no buffer is read after it. An
  // open under way is given up. Returns at once; the sound system finishes on the device thread.
  // Safe to call more than once.
  void Close();

 private:
  struct Attempt;
  // Takes the outcome of a finished attempt: the device when it opened, else the failure.
  OpenOutcome Settle() const;

  mutable std::unique_ptr<OutputBackend> backend_;
  mutable std::shared_ptr<Attempt> attempt_;  // the open under way, or finished and not yet told
  mutable std::string lastReasons_;           // why the last attempt failed
};

}  // namespace orvane
