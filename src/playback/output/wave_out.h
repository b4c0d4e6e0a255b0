#pragma once
// Our wave output layer: one output device in the track format, to which whole buffers are
// queued. Queued buffers play back to back in the order written, with no gap; each buffer's
// header gets WHDR_DONE when the device has played it or gave it back on a reset. The caller
// learns of a finished buffer only by looking at that flag. The sound-system backends lie
// behind this header; nothing above it knows which one plays.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "playback/output/output_backend.h"
#include "playback/output/wave_header.h"

namespace orvane {

// The sound system's own device: a PulseAudio server that answers (PulseAudio's own or
// PipeWire's) gets a stream of our own, unless SDL_AUDIODRIVER is set: then SDL alone decides,
// as it does everywhere else.
std::unique_ptr<OutputBackend> SystemOutput(const std::string& clientName, std::string& why);

class WaveOut {
 public:
  explicit WaveOut(OutputFactory factory = SystemOutput);
  ~WaveOut();  // closes
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;

  // Opens the user's default output device in the track format; the sound system shows it as
  // `clientName`. Nothing when the device is open (an open one is kept); otherwise the sound
  // system's reason, and Open may be tried again later. A device that was lost is closed and
  // opened afresh, since the system may have changed. The factory decides which backend plays.
  // Returns once the device takes silence; a first Write in its first moment may wait for it
  // to settle.
  std::optional<std::string> Open(const std::string& clientName);

  // False also once an open device was found lost (its sound server went away, say). Then Write
  // queues nothing, and the position stays at what was last heard, so the caller can reopen
  // and go on from there. The libpulse backend keeps the buffers queued before the loss until
  // Reset or Close gives them back; SDL's drivers go on taking them into nothing.
  bool IsOpen() const;
  // Looks whether the device was lost; true also when none is open. The player asks at every
  // tick while playing, and Open before it keeps a device.
  bool Lost();

  // Queues the buffer behind those already queued. Only whole frames are played: a trailing
  // partial frame is left out, so the next buffer starts on the left channel. A zero-length
  // buffer is done at once. Without an open device nothing is queued and false is returned: the
  // header never becomes done.
  bool Write(WaveHeader& header);

  // Bytes of the queued buffers played since the device was opened or last reset: what has
  // been heard, where the sound system tells (libpulse: by the stream's own clock), else what
  // was handed to it; 0 without a device.
  std::uint64_t Position() const;

  // Stops output at once, gives every queued buffer back done, and sets the position to 0.
  void Reset();

  // Holds the output where it is, by the sound system's own pause: what is queued stays queued,
  // in the sound system too, and the position stands. Resume goes on from the very frame held.
  // A pause outlives a Reset; Resume ends it.
  void Pause();
  void Resume();

  // Resets, then closes the device; no buffer is read after it. Safe to call more than once.
  void Close();

  // Our stream's volume on the sound server (1.0 normal), followed as it changes there, and
  // setting it. The libpulse backend has it; SDL's drivers give no stream volume of their own,
  // so there, and without an open device, there is none, and setting it does nothing.
  std::optional<double> Volume() const;
  bool SetVolume(double level);

 private:
  OutputFactory factory_;
  std::unique_ptr<OutputBackend> backend_;
};

}  // namespace orvane
