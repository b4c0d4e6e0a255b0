// The real sound path: the player plays a list into a private sound server's null sink while
// the sink's monitor is recorded. Run by with_sound_server, which starts and stops the server
// (PulseAudio, PipeWire with pipewire-pulse, or PipeWire alone); CTest picks SDL's driver (or
// leaves the choice to the player). Outside such a server the test is skipped.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "playback/audio_format.h"
#include "playback/player.h"
#include "support/identified_tracks.h"
#include "support/monitor_recorder.h"
#include "support/sound_server.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::IdentifiedTrack;

constexpr std::uint64_t kSecond = kBytesPerSecond;
constexpr std::int64_t kStopLimitFrames = kSampleRate / 10;  // 100 ms of audio

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(SoundPathTest, BoundariesAreExactAndStopIsHeardAtOnce) {
  if (!test::CurrentSoundServer()) GTEST_SKIP() << "no private sound server";

  test::TempDir dir;
  std::vector<IdentifiedTrack> list;
  std::vector<TrackName> playlist;
  const std::vector<std::uint64_t> lengths = {
      kSecond * 3 / 10 + 1, kSecond / 2,     0,       kSecond * 4 / 10 + 2,
      kSecond * 7 / 10,     kSecond / 3 + 3, kSecond, kSecond * 12 / 10};  // the last is stopped
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const IdentifiedTrack track{static_cast<int>(i) + 1, lengths[i]};
    const std::string name = "snd_0" + std::to_string(i + 1);
    test::WriteIdentifiedTrack(dir.path(), name, track);
    list.push_back(track);
    playlist.push_back(name);
  }
  std::uint64_t lastTrackStart = 0;
  for (std::size_t i = 0; i + 1 < list.size(); ++i) lastTrackStart += list[i].byteLength / 4 * 4;

  const std::string recording = dir.At("monitor.raw");
  test::MonitorRecorder recorder(recording);
  ASSERT_TRUE(recorder.WaitUntilRecording(std::chrono::seconds(60)))
      << "the recorder did not start recording the sink's monitor";

  Player player(GameFolder(dir.path()), "orvane tests");
  const std::optional<Failure> failure = player.OpenDevice();
  ASSERT_FALSE(failure) << failure->reason;
  ASSERT_TRUE(player.AddNames(playlist).empty());
  ASSERT_FALSE(player.Play());
  // Ticks as the window runs them: every 100 ms, the time display first, then the feed step.
  std::uint64_t atStop = 0;
  const bool reached = WaitFor(
      [&] {
        atStop = player.Elapsed();
        if (atStop >= lastTrackStart + kSecond / 2) return true;
        EXPECT_TRUE(player.Tick().skipped.empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
      },
      std::chrono::seconds(120));
  player.Stop();
  ASSERT_TRUE(reached) << "playback did not get to the last track";

  // Let what the server still holds reach the recording, then end it.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  recorder.Stop();
  player.Shutdown();

  const std::string captured = test::ReadBinaryFile(recording);
  for (const auto& boundary : test::MeasureBoundaries(captured, list)) {
    EXPECT_TRUE(boundary.found) << "entry " << boundary.index;
    EXPECT_EQ(boundary.insertedFrames, 0) << "frames inserted after entry " << boundary.index;
    EXPECT_EQ(boundary.lostFrames, 0) << "frames lost after entry " << boundary.index;
  }
  // Our callback has data whenever a track is queued: a starved sound server on a busy machine
  // is the only source of an underrun inside a track. Those are reported, not failed; every
  // boundary (checked above) and every other frame must be exact.
  const auto check = test::CheckIdentifiedStream(captured, list, test::StreamEnd::kMayStopEarly,
                                                 test::Underruns::kTolerateInsideTracks);
  EXPECT_TRUE(check.ok) << check.failure;
  if (check.underruns > 0)
    std::printf(
        "note: %llu underrun(s) of the sound server inside tracks, %llu frames dropped "
        "(the machine was too busy)\n",
        static_cast<unsigned long long>(check.underruns),
        static_cast<unsigned long long>(check.underrunLostFrames));

  const auto heard = test::LastHeardStreamFrame(captured, list);
  ASSERT_TRUE(heard.has_value()) << "nothing was heard";
  const std::int64_t afterStop =
      static_cast<std::int64_t>(*heard) - static_cast<std::int64_t>(atStop / kBytesPerFrame);
  std::printf("frames heard after Stop: %lld (%.1f ms)\n", static_cast<long long>(afterStop),
              afterStop * 1000.0 / kSampleRate);
  EXPECT_LE(afterStop, kStopLimitFrames) << "sound went on after Stop";
  EXPECT_GE(afterStop, -kStopLimitFrames) << "what the position counted as played was not heard";
}

// Run on a server of its own (the launcher's second test): the server is killed mid-buffer.
TEST(SoundServerLostTest, TheDeviceReadsClosedDrainsItsQueueAndOpenTriesAfresh) {
  const char* serverPids = std::getenv("ORVANE_SOUND_SERVER_PIDS");
  if (!test::CurrentSoundServer() || serverPids == nullptr)
    GTEST_SKIP() << "no private sound server";
  const std::string bytes = test::IdentifiedTrackBytes(1, 2 * kSecond);
  WaveHeader header;
  header.lpData = reinterpret_cast<const std::uint8_t*>(bytes.data());
  header.dwBufferLength = bytes.size();

  WaveOut device;
  const std::optional<std::string> reason = device.Open("orvane tests");
  ASSERT_FALSE(reason) << *reason;
  ASSERT_TRUE(device.Write(header));
  ASSERT_TRUE(WaitFor([&] { return device.Position() >= kSecond / 4; }, std::chrono::seconds(60)));
  std::istringstream pids(serverPids);
  const auto killed = std::chrono::steady_clock::now();
  for (pid_t pid; pids >> pid;) ASSERT_EQ(kill(pid, SIGKILL), 0);

  EXPECT_TRUE(WaitFor([&] { return !device.IsOpen(); }, std::chrono::seconds(60)))
      << "the device still reads open with its server gone";
  std::printf("the loss was noticed after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - killed)
                                         .count()));
  EXPECT_TRUE(WaitFor([&] { return header.IsDone(); }, std::chrono::seconds(60)))
      << "a buffer queued on the lost device never came back";
  const std::optional<std::string> again = device.Open("orvane tests");
  ASSERT_TRUE(again.has_value()) << "opened a device with no server anywhere";
  EXPECT_FALSE(again->empty());
  WaveHeader later;
  EXPECT_FALSE(device.Write(later));
  EXPECT_EQ(device.Position(), 0u);
}

}  // namespace
}  // namespace orvane
