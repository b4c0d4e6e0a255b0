// The sound server goes away while the player plays, through the engine's verbs on a private
// sound server of each kind, through each SDL driver that reaches it: killed and started again
// at once, playback goes on from a little before where the sound stopped and the rest of the
// list follows exactly; killed for good, the player stops after its retries and says why once.
// And a server that stops answering, as a hostile desktop has it: stopped (SIGSTOP) at start-up,
// before Play, mid-track and let go during the recovery, or killed with its socket taken by a
// listener that never answers. The window's thread is never held: every verb and tick comes
// back within a generous bound, and a server that does not answer is a lost one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "library/audio_format.h"
#include "platform/failure.h"
#include "playback/output/device_failure.h"
#include "playback/player.h"
#include "support/child_process.h"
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

// Far more than a tick, far less than what a server that does not answer held the window for
// (30 s and more): a verb or a tick that takes this long held the window's thread.
constexpr auto kHeld = std::chrono::seconds(1);

// The libpulse backend plays on this stack: its reason for a server that does not answer is
// libpulse's own.
bool ByLibpulse(const SoundStack& stack) {
  return stack.sdlDriver == nullptr && stack.server != test::SoundServerKind::kPipeWireOnly;
}

// The server's processes stopped (SIGSTOP) for a scope, or until Resume.
class Stopped {
 public:
  explicit Stopped(std::vector<pid_t> pids) : pids_(std::move(pids)) {
    for (pid_t pid : pids_) kill(pid, SIGSTOP);
  }
  ~Stopped() { Resume(); }
  Stopped(const Stopped&) = delete;
  Stopped& operator=(const Stopped&) = delete;
  void Resume() {
    for (pid_t pid : pids_) kill(pid, SIGCONT);
    pids_.clear();
  }

 private:
  std::vector<pid_t> pids_;
};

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
                 std::chrono::seconds limit = std::chrono::seconds(60), Player* player = nullptr) {
    Player& ticked = player ? *player : player_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto start = std::chrono::steady_clock::now();
      const TickReport report = ticked.Tick();
      EXPECT_LT(std::chrono::steady_clock::now() - start, kHeld) << "a tick held the window";
      EXPECT_TRUE(report.skipped.empty());
      reports_.push_back(report);
      if (done(report)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Ticks until playback gives up on the device; how long that took from `since`.
  std::chrono::milliseconds TicksUntilTheBox(std::chrono::steady_clock::time_point since,
                                             const char* what) {
    EXPECT_TRUE(TickUntil([&](const TickReport& r) { return r.deviceLost.has_value(); },
                          std::chrono::seconds(30)));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - since);
    std::printf("the box came %lld ms after %s\n", static_cast<long long>(waited.count()), what);
    return waited;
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

// Play's answer, which must come at once whatever the server does.
std::optional<Failure> PlayAnswering(Player& player) {
  const auto start = std::chrono::steady_clock::now();
  std::optional<Failure> failure = player.Play();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHeld) << "Play held the window";
  return failure;
}

TEST_P(DeviceLossTest, StoppedAtStartUpPlayAnswersAndTheBoxSaysWhy) {
  Stopped stopped(server_->Pids());
  Player fresh(GameFolder(dir_.path()), "orvane tests");
  ASSERT_TRUE(fresh.AddNames(names_).empty());
  const auto start = std::chrono::steady_clock::now();
  fresh.BeginOpeningDevice();  // as the window does once it is drawn
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHeld) << "the open held the window";
  // Play either says at once that there is no device, or plays on while the ticks wait for it.
  std::optional<Failure> failure = PlayAnswering(fresh);
  if (!failure) {
    EXPECT_TRUE(fresh.Playing());
    ASSERT_TRUE(TickUntil([&](const TickReport& r) { return r.deviceLost.has_value(); },
                          std::chrono::seconds(20), &fresh));
    failure = reports_.back().deviceLost;
    for (const TickReport& r : reports_) EXPECT_EQ(r.elapsedBytes, 0u) << "nothing was heard";
  }
  EXPECT_TRUE(Is(*failure, DeviceFailure::kNotOpened));
  if (ByLibpulse(GetParam())) {
    EXPECT_NE(failure->reason.find("Timeout"), std::string::npos) << failure->reason;
  }
  EXPECT_FALSE(failure->reason.empty());
  EXPECT_FALSE(fresh.Playing());
  fresh.Shutdown();
}

// Nothing was heard, so the box does not say a device was lost: none could be opened.
TEST_P(DeviceLossTest, StoppedBeforePlayTheClockCountsNothingAndNoDeviceCouldBeOpened) {
  // The device is open; the server stops just before Play.
  Stopped stopped(server_->Pids());
  ASSERT_FALSE(PlayAnswering(player_));
  const auto waited = TicksUntilTheBox(std::chrono::steady_clock::now(), "Play");
  ASSERT_TRUE(reports_.back().deviceLost);
  for (const TickReport& r : reports_) EXPECT_EQ(r.elapsedBytes, 0u) << "nothing was heard";
  EXPECT_TRUE(Is(*reports_.back().deviceLost, DeviceFailure::kNotOpened));
  EXPECT_LT(waited, std::chrono::seconds(8)) << "a server that does not answer was waited for";
  EXPECT_FALSE(player_.Playing());
  // Let go, the server plays again.
  stopped.Resume();
  ASSERT_TRUE(TickUntil([&](const TickReport&) {
    if (!player_.Playing()) {
      EXPECT_FALSE(PlayAnswering(player_));
    }
    return player_.Elapsed() > kSecond / 2;
  }));
}

TEST_P(DeviceLossTest, StoppedMidTrackAndLetGoDuringTheRecoveryTheListGoesOn) {
  ASSERT_FALSE(PlayAnswering(player_));
  ASSERT_TRUE(TickUntil([&](const TickReport& r) { return r.elapsedBytes > kSecond * 7 / 10; }));
  Stopped stopped(server_->Pids());
  const std::uint64_t atStop = player_.Elapsed();
  // Not answering for a while is a loss; the clock stands meanwhile, within a second of the
  // last sound.
  ASSERT_TRUE(
      TickUntil([&](const TickReport&) { return player_.Recovering(); }, std::chrono::seconds(5)));
  EXPECT_LE(player_.Elapsed(), atStop + kSecond) << "the clock ran on with nothing heard";
  stopped.Resume();
  ASSERT_TRUE(TickUntil([&](const TickReport& r) {
    EXPECT_FALSE(r.deviceLost) << "the server answered again, yet playback gave up";
    return player_.PlayedOut();
  }));
  EXPECT_TRUE(player_.Playing());
  // What the server still held is heard meanwhile; then the clock stands at the list's length.
  TickUntil([](const TickReport&) { return false; }, std::chrono::seconds(1));
  std::uint64_t total = 0;
  for (const IdentifiedTrack& t : tracks_) total += test::WholeFrames(t.byteLength) * 4;
  EXPECT_EQ(player_.Elapsed(), total) << "the clock is not what the list holds";
}

TEST_P(DeviceLossTest, KilledWithItsSocketTakenByASilentListenerTheBoxComesAfterTheRetry) {
  const char* address = std::getenv("PULSE_SERVER");
  ASSERT_NE(address, nullptr);
  const std::string socket = std::string(address).substr(std::string("unix:").size());
  // SDL's PipeWire driver (named, or SDL's own choice on PipeWire alone) reaches the server
  // through PipeWire's own socket.
  const bool byPipeWire = GetParam().server == test::SoundServerKind::kPipeWireOnly ||
                          (GetParam().sdlDriver && std::string(GetParam().sdlDriver) == "pipewire");
  const std::string taken =
      byPipeWire ? std::string(std::getenv("PIPEWIRE_RUNTIME_DIR")) + "/pipewire-0" : socket;
  ASSERT_FALSE(PlayAnswering(player_));
  ASSERT_TRUE(TickUntil([&](const TickReport& r) { return r.elapsedBytes > kSecond / 2; }));
  server_->Kill();
  unlink(taken.c_str());
  test::ChildProcess listener(ORVANE_SILENT_LISTENER, {taken});
  // The socket is taken before the next tick notices the loss and tries again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::is_socket(taken) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::is_socket(taken)) << "the silent listener did not start";
  const auto waited = TicksUntilTheBox(std::chrono::steady_clock::now(), "the socket was taken");
  ASSERT_TRUE(reports_.back().deviceLost);
  EXPECT_LT(waited, std::chrono::seconds(5)) << "a listener that never answers was waited for";
  const Failure& lost = *reports_.back().deviceLost;
  EXPECT_TRUE(Is(lost, DeviceFailure::kLost));
  if (ByLibpulse(GetParam())) {
    EXPECT_NE(lost.reason.find("Timeout"), std::string::npos) << lost.reason;
  }
  EXPECT_FALSE(player_.Playing());
}

INSTANTIATE_TEST_SUITE_P(Servers, DeviceLossTest, testing::ValuesIn(test::kSoundStacks),
                         [](const testing::TestParamInfo<SoundStack>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace orvane
