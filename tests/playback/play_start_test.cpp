// What is heard when playback starts, on the real sound path (run by with_sound_server, which
// starts a private server with a null sink; the sink's monitor is recorded): the list again from
// its first frame after a Stop, music at once on a stream that stood idle, and nothing of the
// first track lost when Play follows the device's opening at once. Each runs on every backend
// the server can be reached by: the wave output layer's own choice (libpulse where a PulseAudio
// server answers), and SDL's pulseaudio and pipewire drivers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backend_cases.h"
#include "library/audio_format.h"
#include "playback/player.h"
#include "support/identified_tracks.h"
#include "support/monitor_recorder.h"
#include "support/scoped_variable.h"
#include "support/sound_server.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::BackendCase;
using test::IdentifiedTrack;
using test::SoundServerKind;
using test::Unreachable;

constexpr std::uint64_t kSecond = kBytesPerSecond;
// A sound server starved on a busy machine plays silence and drops what came late, strictly
// inside a track: counted, not failed, as in the other sound tests. The start of a track, and
// every boundary, must still be exact.
constexpr test::Underruns kStarvedServer = test::Underruns::kTolerateInsideTracks;

// A game folder with identified tracks ply_01, ply_02, ... of the given lengths, the recorder on
// the sink's monitor, and the engine with those tracks listed.
class Scene {
 public:
  Scene(const BackendCase& backend, const std::vector<std::uint64_t>& lengths)
      : driver_("SDL_AUDIODRIVER", backend.sdlDriver != nullptr
                                       ? std::optional<std::string>(backend.sdlDriver)
                                       : std::nullopt),
        recorder_(dir_.At("monitor.raw")) {
    std::vector<TrackName> names;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      const IdentifiedTrack track{static_cast<int>(i) + 1, lengths[i]};
      const std::string name = "ply_0" + std::to_string(i + 1);
      test::WriteIdentifiedTrack(dir_.path(), name, track);
      list.push_back(track);
      names.push_back(name);
    }
    recording_ = recorder_.WaitUntilRecording(std::chrono::seconds(60));
    player.emplace(GameFolder(dir_.path()), "orvane play start test");
    added_ = player->AddNames(names).empty();
  }
  ~Scene() {
    if (player) player->Shutdown();
  }

  bool Ready() const { return recording_ && added_; }

  // Ticks every 100 ms, as the window does, until `done` or the limit.
  bool TickUntil(const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      EXPECT_TRUE(player->Tick().skipped.empty());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  // Frames recorded so far: the recording's clock.
  std::uint64_t RecordedFrames() const { return recorder_.BytesSoFar() / kBytesPerFrame; }

  // Lets what the server still holds reach the recording, ends it, and returns it.
  std::string Finish() {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    recorder_.Stop();
    player->Shutdown();
    return test::ReadBinaryFile(dir_.At("monitor.raw"));
  }

  std::vector<IdentifiedTrack> list;
  std::optional<Player> player;

 private:
  test::TempDir dir_;
  test::ScopedVariable driver_;
  test::MonitorRecorder recorder_;
  bool recording_ = false;
  bool added_ = false;
};

bool IsSilent(std::string_view frame) {
  return frame.find_first_not_of('\0') == std::string_view::npos;
}

// The first frame of music at or after frame `from` of the capture; none when there is none.
std::optional<std::uint64_t> FirstMusicFrame(std::string_view captured, std::uint64_t from) {
  for (std::uint64_t f = from; (f + 1) * kBytesPerFrame <= captured.size(); ++f)
    if (!IsSilent(captured.substr(f * kBytesPerFrame, kBytesPerFrame))) return f;
  return std::nullopt;
}

// The last frame of the capture that is frame 0 of the track with id `id`, in bytes from the
// capture's start; npos when there is none.
std::size_t LastFrameZeroOf(std::string_view captured, int id) {
  const std::string frame = test::IdentifiedTrackBytes(id, kBytesPerFrame);
  for (std::size_t at = captured.rfind(frame); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : captured.rfind(frame, at - 1))
    if (at % kBytesPerFrame == 0) return at;
  return std::string_view::npos;
}

class PlayStartTest : public testing::TestWithParam<BackendCase> {};

// Stop in the first track, then Play: the list is heard again from its first frame, after a
// stretch of silence, every frame of it to the end, nothing clipped at the new start.
TEST_P(PlayStartTest, AfterStopPlayIsHeardFromTheFirstFrameAfterSilence) {
  if (const std::string why = Unreachable(GetParam()); !why.empty()) GTEST_SKIP() << why;
  Scene s(GetParam(), {kSecond * 12 / 10, kSecond * 4 / 10 + 2});
  ASSERT_TRUE(s.Ready()) << "no recording, or the tracks could not be listed";
  if (auto failure = s.player->Play()) FAIL() << "Play failed: " << failure->reason;
  ASSERT_TRUE(s.TickUntil([&] { return s.player->Elapsed() >= kSecond / 2; }));
  s.player->Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  if (auto failure = s.player->Play()) FAIL() << "the second Play failed: " << failure->reason;
  ASSERT_TRUE(s.TickUntil([&] { return s.player->PlayedOut(); }))
      << "the list did not play out the second time";
  const std::string captured = s.Finish();

  // The second start is the last place where the first track's frame 0 was heard.
  const std::string_view all(captured);
  const std::size_t restart = LastFrameZeroOf(all, s.list[0].id);
  ASSERT_NE(restart, std::string_view::npos) << "the first track's first frame was never heard";
  const auto first = test::CheckIdentifiedStream(all.substr(0, restart), s.list,
                                                 test::StreamEnd::kMayStopEarly, kStarvedServer);
  EXPECT_TRUE(first.ok) << "before the Stop: " << first.failure;
  EXPECT_GT(first.matchedFrames, 0u) << "the first Play was not heard";
  const auto second = test::CheckIdentifiedStream(all.substr(restart), s.list,
                                                  test::StreamEnd::kComplete, kStarvedServer);
  EXPECT_TRUE(second.ok) << "after the second Play: " << second.failure;
  // Silence between the two: the first play's sound ended before the second began.
  const std::uint64_t silentBefore =
      restart / kBytesPerFrame - (first.leadingSilence + first.matchedFrames);
  EXPECT_GE(silentBefore, static_cast<std::uint64_t>(kSampleRate / 10))
      << "less than 100 ms of silence between Stop and the new start";
}

// On a device that stood open and idle, the music starts as soon as Play is asked: the time
// from Play to the first frame of music in the recording. The position-based clock cannot show
// a start that waits, since it counts only what was heard.
TEST_P(PlayStartTest, PlayOnAnIdleDeviceIsHeardAtOnce) {
  if (const std::string why = Unreachable(GetParam()); !why.empty()) GTEST_SKIP() << why;
  if (test::CurrentSoundServer() != SoundServerKind::kPulseAudio)
    GTEST_SKIP() << "the recorders hand over what PipeWire recorded in 100 ms steps: too coarse "
                    "a clock";
  Scene s(GetParam(), {kSecond * 8 / 10});
  ASSERT_TRUE(s.Ready()) << "no recording, or the tracks could not be listed";
  if (auto failure = s.player->OpenDevice()) FAIL() << "no device: " << failure->reason;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::uint64_t atPlay = s.RecordedFrames();
  if (auto failure = s.player->Play()) FAIL() << "Play failed: " << failure->reason;
  ASSERT_TRUE(s.TickUntil([&] { return s.player->PlayedOut(); }));
  const std::string captured = s.Finish();

  const auto start = FirstMusicFrame(captured, 0);
  ASSERT_TRUE(start.has_value()) << "nothing was heard";
  EXPECT_GE(*start + kSampleRate / 50, atPlay) << "music was heard before Play";
  const double waited = (static_cast<double>(*start) - static_cast<double>(atPlay)) * 1000.0 /
                        static_cast<double>(kSampleRate);
  std::printf("%s: from Play to the first music frame: %.1f ms\n", GetParam().name, waited);
  EXPECT_LE(waited, 150.0) << "the music started late";
  const auto check =
      test::CheckIdentifiedStream(captured, s.list, test::StreamEnd::kComplete, kStarvedServer);
  EXPECT_TRUE(check.ok) << check.failure;
}

// Play at once after the device opened: the first track from its frame 0, every frame.
TEST_P(PlayStartTest, PlayRightAfterTheDeviceOpensLosesNothingOfTheFirstTrack) {
  if (const std::string why = Unreachable(GetParam()); !why.empty()) GTEST_SKIP() << why;
  Scene s(GetParam(), {kSecond / 2 + 1, kSecond * 3 / 10});
  ASSERT_TRUE(s.Ready()) << "no recording, or the tracks could not be listed";
  if (auto failure = s.player->OpenDevice()) FAIL() << "no device: " << failure->reason;
  if (auto failure = s.player->Play()) FAIL() << "Play failed: " << failure->reason;
  ASSERT_TRUE(s.TickUntil([&] { return s.player->PlayedOut(); }));
  const std::string captured = s.Finish();
  const auto check =
      test::CheckIdentifiedStream(captured, s.list, test::StreamEnd::kComplete, kStarvedServer);
  EXPECT_TRUE(check.ok) << check.failure;
}

INSTANTIATE_TEST_SUITE_P(Backends, PlayStartTest, testing::ValuesIn(test::kBackends),
                         test::BackendRowName);

}  // namespace
}  // namespace orvane
