#pragma once
// parec recording the default sink's monitor of the PulseAudio server named by PULSE_SERVER
// into a file, in the track format (16-bit little-endian stereo at 22,050 Hz).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace orvane::test {

class MonitorRecorder {
 public:
  // `latencyMs`: how often the server hands parec what it recorded. Small keeps the file's
  // length close to the server's clock; large costs the server less (benchmarks of its CPU).
  explicit MonitorRecorder(const std::string& path, int latencyMs = 10);
  ~MonitorRecorder();  // stops
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

  // True once parec runs and has written its first bytes; false when it could not start or
  // ended, or nothing came within `limit`.
  bool WaitUntilRecording(std::chrono::seconds limit);
  std::uint64_t BytesSoFar() const;
  // Ends the recording (SIGINT, so parec writes out what it holds) and waits for parec.
  void Stop();

 private:
  bool Running();
  std::string path_;
  pid_t pid_ = 0;
};

}  // namespace orvane::test
