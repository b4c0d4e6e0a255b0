// The player on its real device thread, with a sound system that does not answer: the window's
// verbs never wait on it, and what they ask of the device runs in the order asked once the
// sound system answers again. The device is a fake whose opens can be held back, and that keeps
// what it was asked to do.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/audio_format.h"
#include "playback/output/device_thread.h"
#include "playback/player.h"
#include "support/identified_tracks.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

// A sound system that stops answering while closed, and answers again once opened: whatever
// waits on it on the device thread waits until then.
class Answer {
 public:
  ~Answer() { Give(); }  // nothing is left waiting on the device thread
  void Withhold() {
    std::lock_guard lock(mutex_);
    given_ = false;
  }
  void Give() {
    std::lock_guard lock(mutex_);
    given_ = true;
    changed_.notify_all();
  }
  void Await() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return given_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool given_ = true;
};

// What the sound system was asked, in the order it was done, and whether its one device is open
// (a deep SDL device: closed by DropHeld to drop what it holds, opened again by Reopen).
struct FakeSystem {
  Answer answer;
  std::mutex mutex;
  std::vector<std::string> done;
  bool deviceOpen = false;

  void Do(const std::string& what, bool open) {
    std::lock_guard lock(mutex);
    done.push_back(what);
    deviceOpen = open;
  }
  std::vector<std::string> Done() {
    std::lock_guard lock(mutex);
    return done;
  }
  bool DeviceOpen() {
    std::lock_guard lock(mutex);
    return deviceOpen;
  }
};

class FakeBackend final : public OutputBackend {
 public:
  explicit FakeBackend(std::shared_ptr<FakeSystem> system) : system_(std::move(system)) {}
  std::optional<std::string> Open(const std::string&) override {
    system_->answer.Await();
    system_->Do("open", false);  // opened by the first write's Reopen
    return std::nullopt;
  }
  bool IsOpen() const override { return true; }
  bool Lost() override { return false; }
  bool Write(WaveHeader& header) override {
    // Taken at once: the tests look at the device, not at what it plays.
    header.dwFlags.store(WHDR_DONE, std::memory_order_release);
    return true;
  }
  std::uint64_t Position() const override { return 0; }
  void Reset() override {}
  void Pause() override {}
  void Resume() override {}
  void Close() override {}
  void DropHeld() override { system_->Do("drop", false); }
  void Reopen() override { system_->Do("reopen", true); }

 private:
  std::shared_ptr<FakeSystem> system_;
};

class DeviceJobsTest : public testing::Test {
 protected:
  DeviceJobsTest() {
    test::WriteIdentifiedTrack(game_.path(), "dev_01", {1, kBytesPerSecond * 20});
    PlaybackSeam seam;
    seam.output = [system = system_](const std::string& name, std::string& why) {
      auto backend = std::make_unique<FakeBackend>(system);
      if (auto reason = backend->Open(name)) {
        why = *reason;
        return std::unique_ptr<OutputBackend>();
      }
      return std::unique_ptr<OutputBackend>(std::move(backend));
    };
    player_.emplace(GameFolder(game_.path()), "orvane device jobs test", std::move(seam));
    EXPECT_TRUE(player_->AddNames({"dev_01"}).empty());
  }
  ~DeviceJobsTest() override {
    system_->answer.Give();
    player_->Shutdown();
    WaitForDeviceThread(std::chrono::seconds(10));
  }

  // Ticks 100 ms apart, as the window does, until `done` or ten seconds.
  bool TickUntil(const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (Clock::now() > until) return false;
      player_->Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  test::TempDir game_;
  std::shared_ptr<FakeSystem> system_ = std::make_shared<FakeSystem>();
  std::optional<Player> player_;
};

// The window's Play comes back within a tick while the sound system takes its time to open the
// device; the ticks then wait for it, and it plays once it has opened.
TEST_F(DeviceJobsTest, PlayWhileTheDeviceIsStillOpeningReturnsWithinATick) {
  system_->answer.Withhold();
  const auto before = Clock::now();
  ASSERT_FALSE(player_->Play());
  const auto took = Clock::now() - before;
  // A tick is 100 ms; an open may be waited for up to a second (kOpenLimit), and a busy machine
  // may be slow to wake a waiting thread, so the bound lies between.
  EXPECT_LT(took, std::chrono::milliseconds(400))
      << "Play held the window for "
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_EQ(player_->State(), Transport::kRecovering);
  system_->answer.Give();
  EXPECT_TRUE(TickUntil([&] { return player_->State() == Transport::kPlaying; }));
  EXPECT_TRUE(TickUntil([&] { return system_->DeviceOpen(); })) << "the device never played";
}

// A Stop and a Play given while the device thread waits on a sound system that does not answer:
// once it answers they are done in that order, so the Play's device is open, not closed by the
// Stop before it.
TEST_F(DeviceJobsTest, AStopAndAPlayWhileTheDeviceThreadIsHeldRunInTheOrderAsked) {
  ASSERT_FALSE(player_->OpenDevice());
  ASSERT_FALSE(player_->Play());
  ASSERT_TRUE(TickUntil([&] { return system_->DeviceOpen(); }));
  const std::size_t earlier = system_->Done().size();

  // The sound system stops answering, with a job of its own on the device thread.
  system_->answer.Withhold();
  RunOnDeviceThread([system = system_] { system->answer.Await(); });
  player_->Stop();
  ASSERT_FALSE(player_->Play());
  player_->Tick();  // the first buffer of the new Play
  EXPECT_EQ(player_->State(), Transport::kPlaying);

  system_->answer.Give();
  ASSERT_TRUE(WaitForDeviceThread(std::chrono::seconds(10)));
  const std::vector<std::string> done = system_->Done();
  EXPECT_EQ(
      std::vector<std::string>(done.begin() + static_cast<std::ptrdiff_t>(earlier), done.end()),
      (std::vector<std::string>{"drop", "reopen"}));
  EXPECT_TRUE(system_->DeviceOpen()) << "the Play's device was closed by the Stop before it";
}

}  // namespace
}  // namespace orvane
