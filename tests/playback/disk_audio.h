#pragma once
// SDL's disk audio driver as a test device: everything the device plays is written to a file,
// as fast as SDL_DISKAUDIODELAY allows (that many milliseconds per 512-frame device buffer;
// 0 runs a few hundred times faster than real time, 10 about twice as fast).

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "playback/output/wave_out.h"
#include "support/temp_dir.h"

namespace orvane::test {

class DiskAudio {
 public:
  // Points the next device open at a fresh file in its own temporary folder.
  explicit DiskAudio(int delayMs);
  ~DiskAudio();

  const std::string& OutputPath() const { return outputPath_; }
  // What the device has written (complete once the device is closed).
  std::string Output() const;

 private:
  TempDir dir_;
  std::string outputPath_;
};

// Opens the device under the tests' client name; fails with the sound system's reason.
testing::AssertionResult Opens(WaveOut& device);

// Polls `done` until it holds; false after `limit` (a guard against hangs, not a speed test).
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace orvane::test
