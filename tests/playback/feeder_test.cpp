// The feeder driven as the window's ticks drive it, without a window, against SDL's disk
// driver running about twice as fast as real time; ticks come every few milliseconds, so each
// track still lasts many ticks, as in the player.
#include "playback/feeder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "disk_audio.h"
#include "platform/file_error.h"
#include "support/identified_tracks.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::CheckIdentifiedStream;
using test::IdentifiedTrack;
using test::StreamEnd;
using test::WaitUntil;

constexpr std::uint64_t kSecond = kBytesPerSecond;

std::string NameOf(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "tst_%02d", number);
  return name;
}

class FeederTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(device_.Open()) << device_.LastError(); }

  // Writes the track's file and appends it to the play list.
  IdentifiedTrack Add(int id, std::uint64_t bytes) {
    const IdentifiedTrack track{id, bytes};
    test::WriteIdentifiedTrack(game_.path(), NameOf(id), track);
    playlist_.push_back(NameOf(id));
    return track;
  }

  void Tick() {
    // Failures pile up over the whole test, so an entry reported on two ticks would show as a
    // second element in failures_.
    for (FeedFailure& f : FeedStep(state_, playlist_, folder_, device_))
      failures_.push_back(std::move(f));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // NextTrack reaching the end means only that the last entry has been taken from the list; its
  // sound may still be queued, so both headers must be done too. A header that was never queued
  // counts as done, which lets a one-entry list drain.
  bool Drained() const {
    return static_cast<std::size_t>(state_.NextTrack) >= playlist_.size() &&
           state_.Header1.IsDone() && state_.Header2.IsDone();
  }

  // The tick runs inside the polled condition, so the feeder advances once before each check and
  // at least once in all.
  void TickUntil(const std::function<bool()>& done) {
    ASSERT_TRUE(WaitUntil([&] {
      Tick();
      return done();
    }));
  }

  // Closes the device and returns all it played.
  std::string Output() {
    // The close has to come before the read, because the last block reaches the file only when the
    // device thread closes the device.
    device_.Close();
    return disk_.Output();
  }

  // Declaration order matters: folder_ is built from game_'s path, and disk_ sets SDL's variables
  // before SetUp opens device_. Destruction runs in reverse, so device_ goes while the output
  // folder still exists.
  test::TempDir game_;
  GameFolder folder_{game_.path()};
  test::DiskAudio disk_{10};
  WaveOut device_;
  FeederState state_;
  std::vector<TrackName> playlist_;
  std::vector<FeedFailure> failures_;
};

TEST_F(FeederTest, PlaysAWholeListGaplesslySkippingTheTrackThatWentMissing) {
  std::vector<IdentifiedTrack> expected;
  constexpr int kMissing = 10;
  for (int id = 1; id <= 22; ++id) {
    // 0.3 to 1 s, a third of them with a partial frame at the end, one empty.
    std::uint64_t bytes = (6615 + static_cast<std::uint64_t>(id) * 7919 % 15435) * 4;
    // Adds 3 bytes for odd ids and 2 for even ones: id 1 gets 1 + 1 + 1, id 4 gets 1 + 0 + 1.
    // Either is less than a 4-byte frame, so these tracks end in a partial one.
    if (id % 3 == 1) bytes += static_cast<std::uint64_t>(id % 3 + id % 2 + 1);
    if (id == 6) bytes = 0;
    const IdentifiedTrack track = Add(id, bytes);
    if (id != kMissing) expected.push_back(track);
  }

  StartPlayback(state_);
  Tick();
  EXPECT_EQ(state_.NextTrack, 2) << "the first tick queues entries 0 and 1";
  std::filesystem::remove(game_.At("Music/tst/" + NameOf(kMissing) + ".raw"));

  // The missing track is entry 9, so at 14 the feeder has already skipped it, while some of the 22
  // entries are still to be queued when number 23 is appended.
  TickUntil([&] { return state_.NextTrack >= 14; });
  expected.push_back(Add(23, kSecond / 2 + 3));  // appended while playing
  TickUntil([&] { return Drained(); });
  EXPECT_TRUE(state_.Playing) << "playback stays on when the list runs out";

  ASSERT_EQ(failures_.size(), 1u) << "the missing entry is reported once";
  EXPECT_EQ(failures_[0].name, NameOf(kMissing));
  EXPECT_EQ(failures_[0].code, file_code::kFileNotFound);
  const auto check = CheckIdentifiedStream(Output(), expected);
  EXPECT_TRUE(check.ok) << check.failure;
}

TEST_F(FeederTest, StopSilencesAtOnceAndPlayStartsAgainFromTheFirstEntry) {
  const std::vector<IdentifiedTrack> list = {Add(1, kSecond), Add(2, kSecond), Add(3, kSecond)};
  StartPlayback(state_);
  // Each track lasts one second, so a position of 1.5 seconds puts the stop in the middle of the
  // second track.
  TickUntil([&] { return device_.Position() >= kSecond * 3 / 2; });
  const std::uint64_t atStop = device_.Position();

  StopPlayback(state_, device_);
  EXPECT_FALSE(state_.Playing);
  EXPECT_TRUE(state_.Header1.IsDone());
  EXPECT_TRUE(state_.Header2.IsDone());
  EXPECT_EQ(device_.Position(), 0u);
  for (int i = 0; i < 10; ++i) Tick();  // stopped: the ticks queue nothing
  EXPECT_EQ(device_.Position(), 0u);

  StartPlayback(state_);
  EXPECT_EQ(state_.NextTrack, 0);
  TickUntil([&] { return Drained(); });
  const std::string output = Output();

  // The second start of entry 0 splits the output into the stopped run and the full one.
  const std::string firstFrame = test::IdentifiedTrackBytes(1, 4);
  // The search starts 4 bytes past the first match to find the next start of track 1. A match at
  // an offset not divisible by 4 straddles two frames and is passed over.
  std::size_t second = output.find(firstFrame, output.find(firstFrame) + 4);
  while (second != std::string::npos && second % 4 != 0)
    second = output.find(firstFrame, second + 1);
  ASSERT_NE(second, std::string::npos) << "Play after Stop did not start again from entry 0";
  const auto stopped = CheckIdentifiedStream(std::string_view(output).substr(0, second), list,
                                             StreamEnd::kMayStopEarly);
  EXPECT_TRUE(stopped.ok) << stopped.failure;
  // The stopped run must hold at least what the position had reported, yet less than two whole
  // tracks, since the stop came about half a second before the second one's end.
  EXPECT_GE(stopped.matchedFrames * 4, atStop);
  EXPECT_LT(stopped.matchedFrames * 4, 2 * kSecond) << "the second track played on after Stop";
  const auto again = CheckIdentifiedStream(std::string_view(output).substr(second), list);
  EXPECT_TRUE(again.ok) << again.failure;
  EXPECT_TRUE(failures_.empty());
}

TEST_F(FeederTest, PlayOnAnEmptyListPlaysWhatIsAddedLater) {
  StartPlayback(state_);
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_TRUE(state_.Playing);
  EXPECT_EQ(state_.NextTrack, 0);
  EXPECT_EQ(device_.Position(), 0u);

  // Braced initialisers are evaluated left to right, so the two Add calls append track 1 before
  // track 2, matching the order in which the output is checked.
  const std::vector<IdentifiedTrack> list = {Add(1, kSecond / 3), Add(2, kSecond / 2 + 1)};
  TickUntil([&] { return Drained(); });
  const auto check = CheckIdentifiedStream(Output(), list);
  EXPECT_TRUE(check.ok) << check.failure;
}

TEST_F(FeederTest, AOneEntryListLeavesSlotTwoUnused) {
  const std::vector<IdentifiedTrack> list = {Add(1, kSecond / 2)};
  StartPlayback(state_);
  Tick();
  EXPECT_FALSE(state_.Header1.IsDone()) << "queued on slot 1";
  TickUntil([&] { return Drained(); });
  // A null data pointer and an empty buffer show that slot 2 was never loaded, not merely that it
  // had finished.
  EXPECT_EQ(state_.Header2.lpData, nullptr);
  EXPECT_TRUE(state_.Buffer2.empty());
  const auto check = CheckIdentifiedStream(Output(), list);
  EXPECT_TRUE(check.ok) << check.failure;
}

TEST_F(FeederTest, EntriesThatCannotBeLoadedAreReportedOnceAndSkipped) {
  std::vector<IdentifiedTrack> list;
  list.push_back(Add(1, kSecond / 3));
  playlist_.push_back("tst_98");  // the group folder exists, the file does not
  playlist_.push_back("zzz_01");  // no such group folder
  test::WriteIdentifiedTrack(game_.path(), "tst_97", {97, 0});
  // Growing the file this way sets its size without writing 8 TiB, so the load fails for want of
  // memory while the file itself is present.
  std::filesystem::resize_file(game_.At("Music/tst/tst_97.raw"), 8ull << 40);  // 8 TiB, sparse
  playlist_.push_back("tst_97");
  list.push_back(Add(2, kSecond / 3));
  playlist_.push_back("tst_99");  // missing last entry

  StartPlayback(state_);
  Tick();
  // Entry 0 goes to slot 1; slot 2 tries entries 1, 2 and 3, which fail, and takes entry 4. That
  // leaves NextTrack at 5, the missing last entry, which is tried only when a slot comes free.
  EXPECT_EQ(state_.NextTrack, 5) << "slot 2 went on past three bad entries in the same tick";
  TickUntil([&] { return Drained(); });
  for (int i = 0; i < 10; ++i) Tick();

  ASSERT_EQ(failures_.size(), 4u);
  const std::vector<std::pair<std::string, int>> reported = {
      {"tst_98", file_code::kFileNotFound},
      {"zzz_01", file_code::kInvalidFilename},
      {"tst_97", 0},  // does not fit in memory
      {"tst_99", file_code::kFileNotFound}};
  for (std::size_t i = 0; i < reported.size(); ++i) {
    EXPECT_EQ(failures_[i].name, reported[i].first);
    EXPECT_EQ(failures_[i].code, reported[i].second) << failures_[i].name;
  }
  const auto check = CheckIdentifiedStream(Output(), list);
  EXPECT_TRUE(check.ok) << check.failure;
}

// With the device not open, each slot takes one entry and its header never becomes done, so
// NextTrack stays at 2 through all five ticks. The tracks load normally, so FeedStep reports no
// failures.
TEST(FeederWithoutDeviceTest, QueuesNothingMoreAfterTheFirstAttemptOnEachSlot) {
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  WaveOut device;
  ASSERT_FALSE(device.Open());
  test::TempDir game;
  std::vector<TrackName> playlist;
  for (int id = 1; id <= 4; ++id) {
    test::WriteIdentifiedTrack(game.path(), NameOf(id), {id, 400});
    playlist.push_back(NameOf(id));
  }
  FeederState state;
  StartPlayback(state);
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(FeedStep(state, playlist, GameFolder(game.path()), device).empty());
  EXPECT_EQ(state.NextTrack, 2);
  EXPECT_FALSE(state.Header1.IsDone());
  EXPECT_FALSE(state.Header2.IsDone());
}

}  // namespace
}  // namespace orvane
