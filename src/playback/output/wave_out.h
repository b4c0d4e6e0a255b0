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
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "playback/output/device_thread.h"
#include "playback/output/output_backend.h"
#include "playback/output/wave_header.h"

namespace orvane {

// The sound system's own device: a PulseAudio server that answers (PulseAudio's own or
// PipeWire's) gets a stream of our own, also when SDL_AUDIODRIVER names SDL's "pulseaudio"
// driver first, since that is the same server reached through the same library. Any other
// driver named there has SDL alone decide, as it does everywhere else. A PulseAudio server that
// is there and does not answer is not asked again through SDL. A failure names what each sound
// system tried said.
std::unique_ptr<OutputBackend> SystemOutput(const std::string& clientName, std::string& why);

// How long an open may take before the sound system counts as not answering. libpulse's own
// part of it is bounded a little sooner, so its reason ("Timeout") is the one told.
inline constexpr std::chrono::milliseconds kOpenLimit{1000};

// The time the output layer measures its opens by.
using DeviceClock = std::function<std::chrono::steady_clock::time_point()>;

// Where the device's opens and closes run: `give` hands a job over and returns at once, and
// `wait` waits up to a limit for every job given so far, false when they are not all done. The
// player's own is the device thread; tests bring one that runs in virtual time.
struct DeviceJobs {
  std::function<void(std::function<void()>)> give = RunOnDeviceThread;
  std::function<bool(std::chrono::milliseconds)> wait = WaitForDeviceThread;
};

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
  explicit WaveOut(
      OutputFactory factory = SystemOutput, DeviceJobs jobs = {},
      DeviceClock now = [] { return std::chrono::steady_clock::now(); });
  ~WaveOut();  // closes
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;

  // Opens the user's default output device in the track format; the sound system shows it as
  // `clientName`. Begins an attempt unless the device is open or one is under way, and waits at
  // most `wait` for its outcome. A device that was lost is closed and opened afresh, since the
  // system may have changed. The factory decides which backend plays. A failure is told once:
  // the next look begins a new attempt.
  OpenOutcome Opening(const std::string& clientName, std::chrono::milliseconds wait);

  // Opening, waiting for the outcome: nothing when the device is open (an open one is kept),
  // otherwise the sound system's reason, and Open may be tried again later. For callers that
  // may wait (tests, benchmarks), not the window. Returns once the device takes silence.
  std::optional<std::string> Open(const std::string& clientName);

  // False also once an open device was found lost (its sound server went away, or stopped
  // answering). Then Write queues nothing, and the position stays at what was last heard, so
  // the caller can reopen and go on from there. The libpulse backend keeps the buffers queued
  // before the loss until Reset or Close gives them back; SDL's drivers go on taking them into
  // nothing. An open under way reads open once it has opened the device.
  bool IsOpen() const;
  // Looks whether the device was lost; true also when none is open. The player asks at every
  // tick while playing, and Open before it keeps a device.
  bool Lost();

  // Queues the buffer behind those already queued. Only whole frames are played: a trailing
  // partial frame is left out, so the next buffer starts on the left channel. A zero-length
  // buffer is done at once. Without an open device nothing is queued and false is returned: the
  // header never becomes done.
  bool Write(WaveHeader& header);

  // Nothing more is to be written for now: the device plays what is queued to its last frame
  // without waiting for more. Told once for each run of writes; a Write after it queues as ever.
  void Drain();

  // Bytes of the queued buffers played since the device was opened or last reset: what has
  // been heard, where the sound system tells (libpulse: by the stream's own clock, which stands
  // while the server does not answer), else what was handed to it; 0 without a device.
  std::uint64_t Position() const;

  // Stops output at once, gives every queued buffer back done, and sets the position to 0.
  // Where the sound system cannot flush, its device is closed on the device thread to drop
  // what it holds, and opened there again at the next Write.
  void Reset();

  // Holds the output where it is, by the sound system's own pause: what is queued stays queued,
  // in the sound system too, and the position stands. Resume goes on from the very frame held.
  // A pause outlives a Reset; Resume ends it.
  void Pause();
  void Resume();

  // Gives every queued buffer back done and closes the device: no buffer is read after it. An
  // open under way is given up. Waits a tick at most; a sound system that does not answer
  // finishes on the device thread. Safe to call more than once.
  void Close();

  // Our stream's volume on the sound server (1.0 normal), followed as it changes there, and
  // setting it. The libpulse backend has it; SDL's drivers give no stream volume of their own,
  // so there, and without an open device, there is none, and setting it does nothing.
  std::optional<double> Volume() const;
  bool SetVolume(double level);

 private:
  struct Attempt;
  // Takes the outcome of the attempt under way: the device when it opened, else the failure,
  // or that it is still opening.
  OpenOutcome Settle();

  OutputFactory factory_;
  DeviceJobs jobs_;
  DeviceClock now_;
  // Shared with the device thread's jobs for it (DropHeld, Reopen, Close).
  std::shared_ptr<OutputBackend> backend_;
  bool dropped_ = false;  // reset since the last write: the backend's device wants reopening
  bool drained_ = false;  // Drain was told since the last write
  std::shared_ptr<Attempt> attempt_;  // the open under way, or finished and not yet told
  std::string lastReasons_;           // why the last attempt failed
};

}  // namespace orvane
