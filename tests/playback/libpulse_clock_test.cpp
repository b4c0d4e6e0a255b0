// Our clock of the libpulse stream on the real servers (run by with_sound_server, skipped
// elsewhere): at every look, as a window's ticks would look, set against what the recording of
// the sink's monitor held at that moment, through boundaries, the list's end, a pause and a
// server that stops. stream_clock_test.cpp holds the clock itself to cases in virtual time.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend_cases.h"
#include "identified_block.h"
#include "library/audio_format.h"
#include "playback/output/wave_out.h"
#include "support/heard_clock.h"
#include "support/identified_tracks.h"
#include "support/monitor_recorder.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::Block;
using test::HavePulseServer;
using test::SignalServer;

constexpr int kRecorderLatencyMs = 10;

// Tracks no longer than 1.48 s, so that every frame of the recording tells where it lies.
struct RealCase {
  const char* name;
  std::vector<std::uint64_t> lengths;  // the list, played through
  double pauseAt = -1, pauseFor = 0;   // seconds into the run
  double stopServerAt = -1;            // the server stops (SIGSTOP) this far into the run
};

const std::vector<RealCase> kRealCases = {
    {"BoundariesAndTheListsEnd",
     {kBytesPerSecond * 7 / 10 + 2, kBytesPerSecond * 13 / 10, kBytesPerSecond * 9 / 10}},
    {"PauseAndResume", {kBytesPerSecond * 14 / 10, kBytesPerSecond * 14 / 10}, 1.2, 0.8},
    {"AServerThatStops", {kBytesPerSecond * 14 / 10, kBytesPerSecond * 14 / 10}, -1, 0, 1.7},
};

class LibpulseClockTest : public testing::TestWithParam<RealCase> {};

// Every 20 ms, as a window's ticks would look (Lost, then the position), the clock against what
// the recording held at that moment: within 50 ms, and never more than 100 ms ahead. A server
// that stops: the clock stands within a second of the last sound.
TEST_P(LibpulseClockTest, ReadsWhatIsHeardAtEveryLook) {
  if (!HavePulseServer()) GTEST_SKIP() << "no private PulseAudio server";
  const test::ScopedVariable driver("SDL_AUDIODRIVER", std::nullopt);
  const RealCase& c = GetParam();
  const auto blocks = test::MakeBlocks(c.lengths);
  double listSeconds = 0;
  for (std::uint64_t length : c.lengths) listSeconds += double(length / 4) / kSampleRate;

  test::TempDir dir;
  const std::string recording = dir.At("monitor.raw");
  // The recorder is handed the monitor 10 ms at a time on both servers. PipeWire runs its whole
  // graph at the smallest latency a stream asks for, and the recording then lags the graph by
  // about half of it: with its 100 ms the clock reads 50 ms ahead, with 40 ms 25 ms, with 10 ms
  // 6 ms, libpulse's own interpolated clock as much as ours.
  test::MonitorRecorder recorder(recording, kRecorderLatencyMs);
  ASSERT_TRUE(recorder.WaitUntilRecording(std::chrono::seconds(60)));
  WaveOut device;
  ASSERT_EQ(device.Open("orvane clock test"), std::nullopt);
  // The recording so far is silence: the list's first frame is the one to look for.
  for (const auto& b : blocks) ASSERT_TRUE(device.Write(b->header));
  device.Drain();

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::vector<test::ClockSample> samples;
  bool paused = false, resumed = false, stopped = false;
  test::ClockSample atStop;
  const double runFor = listSeconds + c.pauseFor + 1.5;
  while (seconds() < runFor) {
    const double now = seconds();
    if (c.pauseAt >= 0 && !paused && now >= c.pauseAt) {
      device.Pause();
      paused = true;
    }
    if (paused && !resumed && now >= c.pauseAt + c.pauseFor) {
      device.Resume();
      resumed = true;
    }
    if (c.stopServerAt >= 0 && !stopped && now >= c.stopServerAt) {
      SignalServer(SIGSTOP);
      stopped = true;
      atStop = {seconds(), 0, recorder.BytesSoFar()};
    }
    device.Lost();
    if (!stopped) samples.push_back({seconds(), device.Position(), recorder.BytesSoFar()});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::uint64_t standing = device.Position();
  if (stopped) SignalServer(SIGCONT);
  device.Close();
  recorder.Stop();

  const std::string captured = test::ReadBinaryFile(recording);
  const auto tracks = test::TracksOf(blocks);
  const std::vector<double> ahead = test::ClockAheadMs(captured, tracks, samples);
  const test::ClockFigures figures = test::Summarise(ahead);
  std::printf("%zu looks: at worst %.1f ms off, %.1f ms ahead, %.1f ms behind\n", ahead.size(),
              figures.worstMs, figures.aheadMs, figures.behindMs);
  for (std::size_t i = 0; i < ahead.size(); ++i) {
    EXPECT_LE(std::abs(ahead[i]), 50.0) << "at " << samples[i].seconds << " s";
    EXPECT_LE(ahead[i], 100.0) << "at " << samples[i].seconds << " s";
  }
  if (stopped) {
    // Where the clock stands against what the recording held when the server stopped.
    std::vector<test::ClockSample> withStop = samples;
    atStop.positionBytes = standing;
    withStop.push_back(atStop);
    const double past = test::ClockAheadMs(captured, tracks, withStop).back();
    std::printf("the server stopped at %.2f s: the clock stands %+.0f ms from the last sound\n",
                atStop.seconds, past);
    EXPECT_LE(past, 1000.0) << "the clock ran on past the last sound";
    EXPECT_GE(past, 0.0) << "the clock stood before the last sound";
  } else {
    std::uint64_t total = 0;
    for (std::uint64_t length : c.lengths) total += length / 4 * 4;
    EXPECT_EQ(standing, total) << "the clock does not stand at the list's end";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LibpulseClockTest, testing::ValuesIn(kRealCases),
                         [](const testing::TestParamInfo<RealCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace orvane
