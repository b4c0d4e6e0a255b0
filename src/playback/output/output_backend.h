#pragma once
// What every sound-system backend behind the wave output layer does. The semantics are the
// layer's own (see wave_out.h); a backend adds nothing and leaves nothing out.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "playback/output/wave_header.h"

namespace orvane {

// What a backend's Open says of a sound server that is there and did not answer in time
// (libpulse's own words for it).
inline constexpr char kNoAnswerReason[] = "Timeout";

class OutputBackend {
 public:
  virtual ~OutputBackend() = default;

  // Opens the output in the track format, under `clientName` (what the sound system shows).
  // Nothing when it is open; otherwise the sound system's reason.
  virtual std::optional<std::string> Open(const std::string& clientName) = 0;
  // False once the open device was found lost (its server went away, say).
  virtual bool IsOpen() const = 0;
  // Looks now whether the open device was lost, and gives up on it when it was (what that
  // means for its queue is the backend's own, see wave_out.h): true when there is no open
  // device any more. A loss some sound systems tell only when asked is found here alone.
  virtual bool Lost() = 0;
  virtual bool Write(WaveHeader& header) = 0;
  virtual std::uint64_t Position() const = 0;
  virtual void Reset() = 0;
  // Holds the output where it is and goes on from there; nothing queued is dropped.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Resets and closes; after it no buffer is read again. Safe to call more than once.
  virtual void Close() = 0;

  // Nothing more is to be written for now (the whole list is queued): the output plays what it
  // was given to its last frame without waiting for more. A Write after it goes on as ever,
  // behind what is queued. By default nothing is needed for it.
  virtual void Drain() {}

  // A sound system that cannot flush goes on playing what it was given before a Reset; its
  // backend closes the device in DropHeld, after the Reset, so that nothing more of it is
  // heard, and opens it again in Reopen, which the wave output layer calls before the first
  // buffer written after an open or a Reset. A backend may so leave its device closed after
  // Open too: an open device plays silence ahead of whatever is written later. Meanwhile the
  // backend reads open and queues as ever; a Reopen that fails makes it lost. Both may wait on
  // the sound server, so the wave output layer runs them on the device thread, in the order
  // the calls came. By default there is nothing to drop and nothing to reopen.
  virtual void DropHeld() {}
  virtual void Reopen() {}

  // The volume of our stream on the sound server, 1.0 being the stream's normal volume, as the
  // server has it now (a change made elsewhere, in the desktop's mixer say, shows here soon
  // after); nothing where the backend has no stream volume of its own to offer.
  virtual std::optional<double> Volume() const { return std::nullopt; }
  // Asks the server to set our stream's volume; false where the backend has none to set.
  virtual bool SetVolume(double) { return false; }
};

// Makes a backend and opens it under `clientName`: an open one, or none with `why` set. The wave
// output layer calls it at every open; the player's own is SystemOutput (wave_out.h), tests
// bring backends of their own.
using OutputFactory =
    std::function<std::unique_ptr<OutputBackend>(const std::string& clientName, std::string& why)>;

// Each backend is a module of its own, loaded when the device is first opened (see
// output_module.h), so that the sound systems' libraries cost nothing until then. A module
// exports one C function, kOutputEntryPoint, that describes it: the version of this interface it
// was built against, and how to make a backend, which the caller owns. A module of another
// version is refused when it loads, before any of its backends is made: the C++ interface above
// crosses the module's boundary, so this version changes with every change to it.
// 2: Pause, Resume and Lost; 3: DropHeld and Reopen; 4: Drain
inline constexpr std::uint32_t kOutputAbiVersion = 4;
using MakeOutputFunction = OutputBackend* (*)();
struct OutputModuleEntry {
  std::uint32_t abiVersion;
  MakeOutputFunction make;
};
inline constexpr char kOutputEntryPoint[] = "orvane_output_module";
using OutputEntryFunction = const OutputModuleEntry* (*)();

// The entry of a backend's module: `extern "C" ORVANE_OUTPUT_ENTRY const OutputModuleEntry*
// orvane_output_module()`.
#define ORVANE_OUTPUT_ENTRY __attribute__((visibility("default")))

}  // namespace orvane
