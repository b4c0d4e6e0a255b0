// winmm's wave output as the Windows program plays it: the engine plays a list through the
// winmm backend (under Wine, into a private PulseAudio server's null sink), and the recording of
// the sink's monitor must hold every frame of every track, no gap and no loss at any boundary,
// and fall silent within 50 ms of Stop. winmm_sound_test.sh starts the server and the recorder
// and names the recording in ORVANE_RECORDING.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "library/audio_format.h"
#include "library/game_folder.h"
#include "playback/player.h"
#include "support/identified_tracks.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::IdentifiedTrack;

constexpr std::uint64_t kSecond = kBytesPerSecond;
constexpr std::int64_t kStopLimitFrames = 50 * kSampleRate / 1000;
// Wine's PulseAudio driver counts as played what the server has taken from it, about 100 ms
// before the sink plays it: the position may run that far ahead of what was heard, never more.
constexpr std::int64_t kClockAheadFrames = 150 * kSampleRate / 1000;

std::string Recording() {
  const char* path = std::getenv("ORVANE_RECORDING");
  return path != nullptr ? path : "";
}

std::uint64_t RecordedFrames(const std::string& recording) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(recording, error);
  return error ? 0 : bytes / kBytesPerFrame;
}

// Ticks the player as the window's timer does until `done` holds or `limit` has passed.
template <typename Done>
bool TickUntil(Player& player, Done done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    EXPECT_TRUE(player.Tick().skipped.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

class WinmmSound : public testing::Test {
 protected:
  void SetUp() override {
    recording_ = Recording();
    ASSERT_FALSE(recording_.empty()) << "ORVANE_RECORDING names no recording: run me through "
                                        "tests/playback/winmm_sound_test.sh";
    ASSERT_GT(RecordedFrames(recording_), 0u) << "nothing is being recorded at " << recording_;
  }

  // The recording from `from` (in frames) on, once what the server still holds has reached it.
  std::string CapturedSince(std::uint64_t from) const {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const std::string all = test::ReadBinaryFile(recording_);
    return all.substr(std::min<std::size_t>(all.size(), from * kBytesPerFrame));
  }

  std::string recording_;
  test::TempDir game_;
};

TEST_F(WinmmSound, PlaysTheWholeListWithNoGapOrLossAtAnyBoundary) {
  std::vector<TrackName> names;
  // Odd lengths (a trailing partial frame), an empty track, and short tracks, so that several
  // boundaries fall within one tick.
  const std::vector<IdentifiedTrack> list = test::WriteIdentifiedList(
      game_.path(),
      {kSecond * 3 / 10 + 1, kSecond / 2, 0, kSecond / 10 + 2, kSecond * 7 / 10, 4410 + 3}, names);
  const std::uint64_t from = RecordedFrames(recording_);

  Player player(GameFolder(game_.path()), "orvane winmm sound test");
  ASSERT_TRUE(player.AddNames(names).empty());
  if (auto failure = player.Play()) FAIL() << "Play failed: " << failure->reason;
  ASSERT_TRUE(TickUntil(
      player, [&] { return player.PlayedOut(); }, std::chrono::seconds(60)))
      << "the list did not play out";
  const std::string captured = CapturedSince(from);
  player.Shutdown();

  for (const auto& boundary : test::MeasureBoundaries(captured, list)) {
    EXPECT_TRUE(boundary.found) << "entry " << boundary.index;
    EXPECT_EQ(boundary.insertedFrames, 0) << "frames inserted after entry " << boundary.index;
    EXPECT_EQ(boundary.lostFrames, 0) << "frames lost after entry " << boundary.index;
  }
  const auto check = test::CheckIdentifiedStream(captured, list, test::StreamEnd::kComplete,
                                                 test::Underruns::kTolerateDropsInsideTracks);
  EXPECT_TRUE(check.ok) << check.failure;
  std::printf("leading silence: %llu frames; underruns inside tracks: %llu\n",
              static_cast<unsigned long long>(check.leadingSilence),
              static_cast<unsigned long long>(check.underruns));
}

// Stop resets the device: what is heard after it, by the position at Stop and by the
// recording's clock, is at most 50 ms; and a Play after it starts the list from its first frame.
TEST_F(WinmmSound, StopIsSilentAtOnceAndPlayStartsAfresh) {
  std::vector<TrackName> names;
  const std::vector<IdentifiedTrack> list = test::WriteIdentifiedList(
      game_.path(), {kSecond / 2, kSecond * 3 / 10 + 2, kSecond * 3}, names);
  const std::uint64_t lastStart = list[0].byteLength / 4 * 4 + list[1].byteLength / 4 * 4;

  Player player(GameFolder(game_.path()), "orvane winmm sound test");
  ASSERT_TRUE(player.AddNames(names).empty());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::uint64_t from = RecordedFrames(recording_);
    if (auto failure = player.Play()) FAIL() << "Play failed: " << failure->reason;
    std::uint64_t atStop = 0;
    const bool reached = TickUntil(
        player,
        [&] {
          atStop = player.Elapsed();
          return atStop >= lastStart + kSecond / 2;
        },
        std::chrono::seconds(60));
    player.Stop();
    const std::uint64_t recordedAtStop = RecordedFrames(recording_) - from;
    ASSERT_TRUE(reached) << "playback did not get to the last track";
    const std::string captured = CapturedSince(from);

    const auto check = test::CheckIdentifiedStream(captured, list, test::StreamEnd::kMayStopEarly,
                                                   test::Underruns::kTolerateDropsInsideTracks);
    EXPECT_TRUE(check.ok) << check.failure;
    const auto heard = test::LastHeardStreamFrame(captured, list);
    ASSERT_TRUE(heard.has_value()) << "nothing was heard";
    const std::int64_t afterStop =
        static_cast<std::int64_t>(*heard) - static_cast<std::int64_t>(atStop / kBytesPerFrame);
    std::printf("heard after Stop: %lld frames (%.1f ms)\n", static_cast<long long>(afterStop),
                afterStop * 1000.0 / kSampleRate);
    EXPECT_LE(afterStop, kStopLimitFrames) << "sound went on after Stop";
    EXPECT_GE(afterStop, -kClockAheadFrames) << "what the position counted was not heard";
    const auto last = test::LastHeardFrameOf(captured, list.back().id);
    ASSERT_TRUE(last.has_value()) << "the last track was not heard";
    const std::int64_t recordedAfterStop =
        static_cast<std::int64_t>(last->captureEnd) - static_cast<std::int64_t>(recordedAtStop);
    std::printf("recorded after Stop: %lld frames (%.1f ms)\n",
                static_cast<long long>(recordedAfterStop),
                recordedAfterStop * 1000.0 / kSampleRate);
    EXPECT_LE(recordedAfterStop, kStopLimitFrames) << "music was recorded after Stop";
  }
  player.Shutdown();
}

// Pause holds the device where it is (waveOutPause) and Resume goes on from there
// (waveOutRestart): the clock stands while paused, and the recording is the list played
// through with one silence inside its first track.
TEST_F(WinmmSound, PauseHoldsTheSoundAndResumeGoesOnFromThere) {
  std::vector<TrackName> names;
  const std::vector<IdentifiedTrack> list = test::WriteIdentifiedList(
      game_.path(), {kSecond / 2 + 1, kSecond * 6 / 10, kSecond * 7 / 10 + 1}, names);
  const std::uint64_t from = RecordedFrames(recording_);

  Player player(GameFolder(game_.path()), "orvane winmm sound test");
  ASSERT_TRUE(player.AddNames(names).empty());
  if (auto failure = player.Play()) FAIL() << "Play failed: " << failure->reason;
  ASSERT_TRUE(TickUntil(
      player, [&] { return player.Elapsed() >= kSecond * 3 / 10; }, std::chrono::seconds(60)));
  player.Pause();
  TickUntil(
      player, [] { return false; }, std::chrono::seconds(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::uint64_t held = player.Elapsed();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(player.Elapsed(), held) << "the clock ran on in a pause";
  player.Resume();
  ASSERT_TRUE(TickUntil(
      player, [&] { return player.PlayedOut(); }, std::chrono::seconds(60)));
  const std::string captured = CapturedSince(from);
  player.Shutdown();

  // The pause is the long silence inside the music: before it the list from its start, after it
  // the list from where it held to its end. A PulseAudio server corks a stream by rewinding what
  // it had mixed ahead, and the monitor's recording may have been passed a little of that
  // already, or never be passed it (Linux's pause test sees the same): at the pause up to 10 ms
  // may be heard twice or missing, no more.
  const std::string silence(kBytesPerFrame, '\0');
  const auto silentAt = [&](std::size_t frame) {
    return captured.compare(frame * kBytesPerFrame, kBytesPerFrame, silence) == 0;
  };
  const std::size_t frames = captured.size() / kBytesPerFrame;
  std::size_t pauseStart = 0, pauseEnd = 0;
  for (std::size_t f = 0, lastMusic = 0; f < frames; ++f) {
    if (silentAt(f)) continue;
    if (lastMusic > 0 && f - lastMusic > pauseEnd - pauseStart) {
      pauseStart = lastMusic + 1;
      pauseEnd = f;
    }
    lastMusic = f;
  }
  ASSERT_GE(pauseEnd - pauseStart, static_cast<std::size_t>(kSampleRate * 6 / 10))
      << "no pause was heard inside the music";
  const std::string_view before = std::string_view(captured).substr(0, pauseStart * kBytesPerFrame);
  const std::string_view after = std::string_view(captured).substr(pauseEnd * kBytesPerFrame);
  const auto beforeCheck =
      test::CheckIdentifiedStream(before, list, test::StreamEnd::kMayStopEarly);
  EXPECT_TRUE(beforeCheck.ok) << "before the pause: " << beforeCheck.failure;
  const auto heldFrame = test::LastHeardStreamFrame(before, list);
  const auto goesOnAt = test::FirstHeardStreamFrame(after, list);
  ASSERT_TRUE(heldFrame && goesOnAt);
  const std::int64_t jump =
      static_cast<std::int64_t>(*goesOnAt) - static_cast<std::int64_t>(*heldFrame);
  std::printf("the music goes on %+lld frames from where it held\n", static_cast<long long>(jump));
  EXPECT_LE(std::abs(jump), 10 * kSampleRate / 1000) << "frames lost (+) or repeated (-)";
  const auto afterCheck = test::CheckIdentifiedStream(after, list, test::StreamEnd::kComplete,
                                                      test::Underruns::kFail, *goesOnAt);
  EXPECT_TRUE(afterCheck.ok) << "after the pause: " << afterCheck.failure;
}

}  // namespace
}  // namespace orvane
