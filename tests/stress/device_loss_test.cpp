// The sound server goes away while the player plays, through the engine's verbs on a private
// sound server of each kind, through each SDL driver that reaches it: killed and started again
// at once, playback goes on from a little before where the sound stopped and the rest of the
// list follows exactly; killed for good, the player stops after its retries and says why once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "platform/failure.h"
#include "playback/audio_format.h"
#include "playback/output/device_failure.h"
#include "playback/player.h"
#include "support/identified_tracks.h"
#include "support/monitor_recorder.h"
#include "support/scoped_variable.h"
#include "support/sound_server.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::IdentifiedTrack;
using test::SoundStack;

constexpr std::uint64_t kSecond = kBytesPerSecond;

class DeviceLossTest : public testing::TestWithParam<test::SoundStack> {
 protected:
  void SetUp() override {
    const SoundStack& stack = GetParam();
    if (const std::string missing = test::SoundServer::Missing(stack.server); !missing.empty())
      GTEST_SKIP() << missing;
    server_ = std::make_unique<test::SoundServer>(stack.server);
    std::string why;
    if (!server_->Start(why)) GTEST_SKIP() << why;
    driver_ = std::make_unique<test::ScopedVariable>(
        "SDL_AUDIODRIVER",
        stack.sdlDriver ? std::optional<std::string>(stack.sdlDriver) : std::nullopt);
    // Tracks of at most 1.48 s, whose frames are numbered exactly.
    for (int id = 1; id <= 6; ++id) {
      const IdentifiedTrack track{id, kSecond + static_cast<std::uint64_t>(id) * 1000};
      const std::string name = "dev_0" + std::to_string(id);
      test::WriteIdentifiedTrack(dir_.path(), name, track);
      tracks_.push_back(track);
      names_.push_back(name);
    }
    const std::optional<Failure> failure = player_.OpenDevice();
    ASSERT_FALSE(failure) << failure->reason;
    ASSERT_TRUE(player_.AddNames(names_).empty());
  }
  void TearDown() override { player_.Shutdown(); }

  // Ticks every 100 ms, as the window does, until `done` or `limit`.
  bool TickUntil(const std::function<bool(const TickReport&)>& done,
                 std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const TickReport report = player_.Tick();
      EXPECT_TRUE(report.skipped.empty());
      reports_.push_back(report);
      if (done(report)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::unique_ptr<test::SoundServer> server_;
  std::unique_ptr<test::ScopedVariable> driver_;
  test::TempDir dir_;
  Player player_{GameFolder(dir_.path()), "orvane tests"};
  std::vector<IdentifiedTrack> tracks_;
  std::vector<TrackName> names_;
  std::vector<TickReport> reports_;
};

TEST_P(DeviceLossTest, KilledAndStartedAgainTheListGoesOnAndFinishesInOrder) {
  const std::string before = dir_.At("before.raw");
  const std::string after = dir_.At("after.raw");
  std::string why;
  {
    test::MonitorRecorder recorder(before);
    ASSERT_TRUE(recorder.WaitUntilRecording(std::chrono::seconds(60)));
    ASSERT_FALSE(player_.Play());
    // Into the second track.
    ASSERT_TRUE(TickUntil([&](const TickReport& r) { return r.elapsedBytes > kSecond * 3 / 2; }));
    server_->Kill();
  }
  // Noticed within a tick or two; the clock stands meanwhile.
  ASSERT_TRUE(
      TickUntil([&](const TickReport&) { return player_.Recovering(); }, std::chrono::seconds(5)));
  const std::uint64_t standing = player_.Elapsed();
  for (int i = 0; i < 5; ++i) {
    player_.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(player_.Elapsed(), standing) << "the clock counted while the sound was gone";
  EXPECT_TRUE(player_.Playing());

  ASSERT_TRUE(server_->Start(why)) << why;
  test::MonitorRecorder recorder(after);
  ASSERT_TRUE(recorder.WaitUntilRecording(std::chrono::seconds(60)));
  ASSERT_TRUE(TickUntil([&](const TickReport& r) {
    EXPECT_FALSE(r.deviceLost) << "the device came back, yet playback gave up";
    return player_.PlayedOut();
  }));
  EXPECT_TRUE(player_.Playing());
  EXPECT_FALSE(player_.Recovering());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  recorder.Stop();

  const std::string heardBefore = test::ReadBinaryFile(before);
  const std::string heardAfter = test::ReadBinaryFile(after);
  const std::optional<std::uint64_t> stopped = test::LastHeardStreamFrame(heardBefore, tracks_);
  const std::optional<std::uint64_t> resumed = test::FirstHeardStreamFrame(heardAfter, tracks_);
  ASSERT_TRUE(stopped && resumed) << "music was not heard on both sides of the loss";
  const auto again = static_cast<std::int64_t>(*stopped) - static_cast<std::int64_t>(*resumed);
  std::printf("resume: %lld frames heard twice (%.1f ms)\n", static_cast<long long>(again),
              again * 1000.0 / kSampleRate);
  EXPECT_GE(again, 0) << "frames were lost at the resume point";
  EXPECT_LE(again, kSampleRate) << "went on from far before where the sound stopped";
  for (const test::BoundaryReport& boundary : test::MeasureBoundaries(heardAfter, tracks_)) {
    if (!boundary.found) continue;  // the boundaries before the resume point
    EXPECT_EQ(boundary.insertedFrames, 0) << "after entry " << boundary.index;
    EXPECT_EQ(boundary.lostFrames, 0) << "after entry " << boundary.index;
  }
  const std::optional<std::uint64_t> end = test::LastHeardStreamFrame(heardAfter, tracks_);
  std::uint64_t total = 0;
  for (const IdentifiedTrack& t : tracks_) total += test::WholeFrames(t.byteLength);
  EXPECT_EQ(end, total) << "the list did not play to its end after the resume";
}

TEST_P(DeviceLossTest, KilledForGoodPlaybackStopsWithOneFailure) {
  ASSERT_FALSE(player_.Play());
  ASSERT_TRUE(TickUntil([&](const TickReport& r) { return r.elapsedBytes > kSecond / 2; }));
  server_->Kill();
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(TickUntil([&](const TickReport& r) { return r.deviceLost.has_value(); },
                        std::chrono::seconds(20)));
  const auto waited = std::chrono::steady_clock::now() - killed;
  EXPECT_GE(waited, kDeviceRetryTime) << "gave up before retrying for the whole retry time";
  const Failure& lost = *reports_.back().deviceLost;
  EXPECT_TRUE(Is(lost, DeviceFailure::kLost));
  EXPECT_EQ(lost.name, "");
  EXPECT_FALSE(lost.reason.empty());
  EXPECT_FALSE(player_.Playing());
  EXPECT_EQ(reports_.back().elapsedBytes, 0u);
  EXPECT_EQ(player_.Elapsed(), 0u);
  int told = 0;
  for (const TickReport& r : reports_) told += r.deviceLost ? 1 : 0;
  TickUntil(
      [&](const TickReport& r) {
        told += r.deviceLost ? 1 : 0;
        return false;
      },
      std::chrono::seconds(1));
  EXPECT_EQ(told, 1) << "the loss was told more than once";
}

INSTANTIATE_TEST_SUITE_P(Servers, DeviceLossTest, testing::ValuesIn(test::kSoundStacks),
                         [](const testing::TestParamInfo<SoundStack>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace orvane
