#pragma once
// Records the null sink's monitor of the private sound server (support/sound_server.h) into a
// file, in the track format (16-bit little-endian stereo at 22,050 Hz, no header): parec where
// the server speaks PulseAudio's protocol, pw-record on PipeWire alone.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::test {

class MonitorRecorder {
 public:
  // `path` ends in ".raw" (pw-record takes the format from the name). `latencyMs`: how often
  // the server hands the recorder what it recorded. Small keeps the file's length close to the
  // server's clock; large costs the server less (benchmarks of its CPU). None: 10 ms on
  // PulseAudio; 100 ms on PipeWire, which runs its whole graph at the smallest latency a stream
  // asks for, so that a recorder asking for little would make every cycle short, and a cycle it
  // misses on a busy machine is lost from the recording.
  explicit MonitorRecorder(const std::string& path, std::optional<int> latencyMs = std::nullopt);
  ~MonitorRecorder();  // stops
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

  // True once the recorder runs and has written its first bytes; false when it could not
  // start or ended, or nothing came within `limit`.
  bool WaitUntilRecording(std::chrono::seconds limit);
  std::uint64_t BytesSoFar() const;
  // Ends the recording (SIGINT, so the recorder writes out what it holds) and waits for it.
  void Stop();

 private:
  bool Running();
  std::string path_;
  pid_t pid_ = 0;
};

}  // namespace orvane::test
