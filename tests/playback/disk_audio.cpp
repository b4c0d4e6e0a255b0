/*
 * Runs a WaveOut against SDL's disk driver through environment variables, which must be set before
 * the device is opened. A test constructs DiskAudio, calls Opens, plays, closes the device and
 * then reads Output.
 */
#include "disk_audio.h"

#include <cstdlib>
#include <thread>

#include "playback/output/device_thread.h"
#include "support/identified_tracks.h"

namespace orvane::test {

DiskAudio::DiskAudio(int delayMs) : outputPath_(dir_.At("device.raw")) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", outputPath_.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
}

DiskAudio::~DiskAudio() {
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_DISKAUDIODELAY");
}

std::string DiskAudio::Output() const {
  // A device closed has its last block written once the device thread has closed it.
  WaitForDeviceThread(std::chrono::seconds(5));
  return ReadBinaryFile(outputPath_);
}

testing::AssertionResult Opens(WaveOut& device) {
  if (const std::optional<std::string> reason = device.Open("orvane tests"))
    return testing::AssertionFailure() << "the device did not open: " << *reason;
  return testing::AssertionSuccess();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // limit of zero. A callback that does work, such as a feeder tick, runs at least once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace orvane::test
