#pragma once
// A private sound server with a null sink at 22,050 Hz, in a runtime folder of its own, for the
// tests of the real sound path and of a server that goes away. Three kinds, as Linux desktops
// run them: PulseAudio; PipeWire with its PulseAudio server (pipewire-pulse) and WirePlumber;
// PipeWire and WirePlumber alone. PipeWire's get a session bus of their own. Every process is
// started, killed and waited for by its process id, and dies with the test if the test dies.
//
// While a SoundServer lives, this process's clients (SDL, libpulse, parec, pw-record) are pointed
// at it and at nothing else: no PulseAudio server of the user's is reached, none is started, and
// ALSA has no device (so what plays, plays through the private server).

#include <sys/types.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace orvane::test {

enum class SoundServerKind { kPulseAudio, kPipeWire, kPipeWireOnly };

// "pulseaudio", "pipewire", "pipewire-only": the names the tests and their launcher use.
std::string_view NameOf(SoundServerKind kind);
std::optional<SoundServerKind> SoundServerKindNamed(std::string_view name);
// The kind of the private server this process's clients were pointed at (ORVANE_SOUND_SERVER);
// none outside one.
std::optional<SoundServerKind> CurrentSoundServer();

// The name the null sink has on every kind.
inline constexpr const char* kTestSinkName = "orvane_test";

// The servers and the recorder run at this real-time (SCHED_FIFO) priority where this process
// may give it (as root): a desktop's sound server runs so too (through rtkit), and on a busy
// machine a recorder late by one cycle loses it from the recording. Elsewhere they run as usual.
inline constexpr int kRealTimePriority = 20;

// A sound server and the SDL driver that reaches it: the ways a Linux desktop's sound is played
// through, for the tests that run on each.
struct SoundStack {
  const char* name;
  SoundServerKind server;
  const char* sdlDriver;  // SDL_AUDIODRIVER; null: unset, the player's own choice
};
// With no SDL driver named, the wave output layer plays through libpulse where a PulseAudio
// server answers, and through SDL's first sound system that opens elsewhere.
inline constexpr SoundStack kSoundStacks[] = {
    {"PulseAudioByLibpulse", SoundServerKind::kPulseAudio, nullptr},
    {"PipeWireByLibpulse", SoundServerKind::kPipeWire, nullptr},
    {"PipeWireBySdlPipeWire", SoundServerKind::kPipeWire, "pipewire"},
    {"PipeWireOnly", SoundServerKind::kPipeWireOnly, nullptr},
};
// Names the stack in a test's name.
inline void PrintTo(const SoundStack& stack, std::ostream* out) {
  *out << stack.name;
}

class SoundServer {
 public:
  explicit SoundServer(SoundServerKind kind);
  ~SoundServer();  // kills the server, ends the session bus, restores the environment
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Empty when every program the kind needs is installed; otherwise one line saying which is
  // missing and which packages bring it, or, for PulseAudio's own server on a machine that has
  // PipeWire's in its place, why nothing needs doing.
  static std::string Missing(SoundServerKind kind);

  // Starts the server (again, after Kill: same folder, same sockets) and waits until its null
  // sink is the default one; false, with the reason and the server's log, when it is not.
  bool Start(std::string& why);
  // Kills every process of the server at once (SIGKILL), as a crash of the sound system ends
  // it, and waits for them. The session bus stays: it is the desktop's, not the server's.
  void Kill();
  bool Running() const { return !processes_.empty(); }

  SoundServerKind kind() const { return kind_; }
  // The processes of the server now, the sound server first.
  std::vector<pid_t> Pids() const;
  // Playback streams connected to the server now (one per client playing).
  int PlayingStreams() const;
  // What the server's processes wrote, for the report of a failure.
  std::string Logs() const;

 private:
  struct Process {
    std::string program;
    pid_t pid;
  };
  bool Spawn(const std::string& program, const std::vector<std::string>& args, std::string& why);
  bool WaitUntilPipeWireAnswers(std::string& why);
  bool WaitUntilReady(std::string& why);
  void WriteConfiguration() const;
  void SetClientVariable(const char* name, const std::string& value);

  SoundServerKind kind_;
  TempDir runtime_;
  std::vector<std::string> serverEnvironment_;
  pid_t sessionBus_ = -1;
  std::vector<Process> processes_;
  std::vector<std::unique_ptr<ScopedVariable>> clientVariables_;
};

}  // namespace orvane::test
