#pragma once
// What every sound-system backend behind the wave output layer does. The semantics are the
// layer's own (see wave_out.h); a backend adds nothing and leaves nothing out.

#include <cstdint>
#include <optional>
#include <string>

#include "playback/wave_header.h"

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
  // False once the open device was lost (its server went away, say).
  virtual bool IsOpen() const = 0;
  virtual bool Write(WaveHeader& header) = 0;
  virtual std::uint64_t Position() const = 0;
  virtual void Reset() = 0;
  // Resets and closes; after it no buffer is read again. Safe to call more than once.
  virtual void Close() = 0;
};

// Each backend is a module of its own, loaded when the device is first opened (see
// output_module.h), so that the sound systems' libraries cost nothing until then. A module's one
// exported function makes a backend, which the caller owns.
#define ORVANE_OUTPUT_ENTRY __attribute__((visibility("default")))
inline constexpr char kOutputEntryPoint[] = "orvane_make_output_1";
using MakeOutputFunction = OutputBackend* (*)();

}  // namespace orvane
