#pragma once
// The backends a real-path sound test runs on, one row each, and whether the private server of
// the run (support/sound_server.h) can be reached by a row: the wave output layer's own choice
// (libpulse where a PulseAudio server answers), and SDL's pulseaudio and pipewire drivers.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>

#include "support/sound_server.h"

namespace orvane::test {

inline bool HaveServer() {
  return CurrentSoundServer().has_value();
}

// A PulseAudio server answers: PulseAudio's own, or PipeWire's pipewire-pulse.
inline bool HavePulseServer() {
  return HaveServer() && CurrentSoundServer() != SoundServerKind::kPipeWireOnly;
}

inline bool HavePipeWire() {
  return HaveServer() && CurrentSoundServer() != SoundServerKind::kPulseAudio;
}

// Sends `signal` to every process of the private server (their ids come from
// with_sound_server).
inline void SignalServer(int signal) {
  const char* list = std::getenv("ORVANE_SOUND_SERVER_PIDS");
  ASSERT_NE(list, nullptr) << "not run by with_sound_server";
  std::istringstream pids(list);
  for (pid_t pid; pids >> pid;) ASSERT_EQ(kill(pid, signal), 0);
}

struct BackendCase {
  const char* name;
  const char* sdlDriver;  // nullptr: SDL_AUDIODRIVER unset, the wave output layer's own choice
};

inline void PrintTo(const BackendCase& c, std::ostream* os) {
  *os << c.name;
}

// Why the case cannot play on the server here; empty when it can.
inline std::string Unreachable(const BackendCase& c) {
  if (!HaveServer()) return "no private sound server";
  const std::string driver = c.sdlDriver != nullptr ? c.sdlDriver : "";
  if (driver == "pipewire" && !HavePipeWire()) return "no PipeWire server under PulseAudio";
  return "";
}

// The libpulse backend plays where a PulseAudio server answers and no SDL driver is named.
inline bool LibpulsePlays(const BackendCase& c) {
  return c.sdlDriver == nullptr && HavePulseServer();
}

inline const BackendCase kBackends[] = {{"NoDriverNamed", nullptr}, {"SdlPipewire", "pipewire"}};

inline std::string BackendRowName(const testing::TestParamInfo<BackendCase>& info) {
  return info.param.name;
}

}  // namespace orvane::test
