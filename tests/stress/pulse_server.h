#pragma once
// A private PulseAudio server with a null sink at 22,050 Hz, in a runtime folder of its own, for
// the test of the sound server going away. The server is started and killed by its process id;
// this process's clients (SDL, pactl) are pointed at it and never start a server of their own.

#include <sys/types.h>

#include <string>

#include "support/temp_dir.h"

namespace orvane::test {

class PulseServer {
 public:
  PulseServer();
  ~PulseServer();  // kills the server if it still runs
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // True when pulseaudio and pactl are installed.
  static bool Available();

  // Starts the server and waits until it answers; false (with the reason) when it does not.
  bool Start(std::string& why);
  // Kills the server at once (SIGKILL), as a crash of the sound system would end it.
  void Kill();
  bool Running() const { return pid_ > 0; }

  // Streams playing to the server now (one per client playing).
  int PlayingStreams() const;

 private:
  TempDir runtime_;
  pid_t pid_ = -1;
};

}  // namespace orvane::test
