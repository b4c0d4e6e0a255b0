// The player engine driven through its verbs, as the window drives it, without a window: Add,
// Play, a tick and then time passing. Its states in virtual time on a device that can be told
// to fail; the sound itself, gapless and paused, on SDL's disk driver.
#include "playback/player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "disk_audio.h"
#include "library/audio_format.h"
#include "platform/file_error.h"
#include "playback/output/device_failure.h"
#include "playlist/playlist_file.h"
#include "support/identified_tracks.h"
#include "support/temp_dir.h"
#include "virtual_device.h"

namespace orvane {
namespace {

using test::CheckIdentifiedStream;
using test::IdentifiedTrack;
using test::StreamEnd;
using test::Underruns;
using test::WaitUntil;

constexpr std::uint64_t kSecond = kBytesPerSecond;
constexpr char kClient[] = "orvane tests";

std::string NameOf(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "tst_%02d", number);
  return name;
}

// A player over a game folder of its own, with a tick as the window's, and then time passing.
class PlayerFixture : public testing::Test {
 protected:
  explicit PlayerFixture(PlaybackSeam seam) : player_(GameFolder(game_.path()), kClient, seam) {}

  void SetUp() override {
    const std::optional<Failure> failure = player_.OpenDevice();
    ASSERT_FALSE(failure) << failure->reason;
  }

  // Lets the device play for a while.
  virtual void Pass() = 0;
  // Closes the device and returns all it played.
  virtual std::string Output() = 0;

  // Writes the track's file and appends it to the play list.
  IdentifiedTrack Add(int id, std::uint64_t bytes) {
    const IdentifiedTrack track{id, bytes};
    test::WriteIdentifiedTrack(game_.path(), NameOf(id), track);
    EXPECT_TRUE(player_.AddNames({NameOf(id)}).empty());
    return track;
  }

  void Tick() {
    for (Failure& f : player_.Tick().skipped) failures_.push_back(std::move(f));
    Pass();
  }

  void TickUntil(const std::function<bool()>& done) {
    ASSERT_TRUE(WaitUntil([&] {
      Tick();
      return done();
    }));
  }

  test::TempDir game_;
  Player player_;
  std::vector<Failure> failures_;
};

// The devices come first: the player is made on them, and closes them as it goes.
struct VirtualDeviceHolder {
  test::VirtualDevice device_;
};
struct DiskAudioHolder {
  test::DiskAudio disk_{10};
};

// The engine's states in virtual time: each tick is followed by 100 ms of play, and nothing
// sleeps.
class PlayerTest : private VirtualDeviceHolder, public PlayerFixture {
 protected:
  PlayerTest() : PlayerFixture(device_.Seam()) {}
  void Pass() override { device_.Advance(std::chrono::milliseconds(100)); }
  std::string Output() override {
    player_.Shutdown();
    return device_.Played();
  }

  // Ticks, 100 ms apart, until playback gives up on its device, while it recovers and the clock
  // stands at `clock`; the failure (none when it never gave up), and the virtual time it took.
  std::pair<std::optional<Failure>, std::chrono::steady_clock::duration> TickUntilGivenUp(
      std::uint64_t clock) {
    const auto since = device_.Now();
    std::optional<Failure> report;
    while (!report && device_.Now() - since < std::chrono::seconds(10)) {
      TickReport tick = player_.Tick();
      report = tick.deviceLost;
      if (!report) {
        EXPECT_EQ(player_.State(), Transport::kRecovering);
        EXPECT_EQ(tick.elapsedBytes, clock) << "the clock ran on without a device";
      }
      device_.Advance(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(report) << "never gave up";
    return {report, device_.Now() - since};
  }

  using VirtualDeviceHolder::device_;
};

// The real sound path: SDL's disk driver, about twice as fast as real time, so each track still
// lasts many ticks, as in the player.
class DiskPlayerTest : private DiskAudioHolder, public PlayerFixture {
 protected:
  DiskPlayerTest() : PlayerFixture({}) {}
  void Pass() override { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }
  std::string Output() override {
    player_.Shutdown();
    return disk_.Output();
  }
};

TEST_F(DiskPlayerTest, PlaysAWholeListGaplesslySkippingTheTrackThatWentMissing) {
  std::vector<IdentifiedTrack> expected;
  constexpr int kMissing = 10;
  for (int id = 1; id <= 22; ++id) {
    // 0.3 to 1 s, a third of them with a partial frame at the end, one empty.
    std::uint64_t bytes = (6615 + static_cast<std::uint64_t>(id) * 7919 % 15435) * 4;
    if (id % 3 == 1) bytes += static_cast<std::uint64_t>(id % 3 + id % 2 + 1);
    if (id == 6) bytes = 0;
    const IdentifiedTrack track = Add(id, bytes);
    if (id != kMissing) expected.push_back(track);
  }

  ASSERT_FALSE(player_.Play());
  Tick();
  EXPECT_EQ(player_.Feeder().NextTrack, 2) << "the first tick queues entries 0 and 1";
  std::filesystem::remove(game_.At("Music/tst/" + NameOf(kMissing) + ".raw"));

  TickUntil([&] { return player_.Feeder().NextTrack >= 14; });
  expected.push_back(Add(23, kSecond / 2 + 3));  // appended while playing
  TickUntil([&] { return player_.PlayedOut(); });
  EXPECT_TRUE(player_.Playing()) << "playback stays on when the list runs out";

  ASSERT_EQ(failures_.size(), 1u) << "the missing entry is reported once";
  EXPECT_EQ(failures_[0], FileFailure(NameOf(kMissing), file_code::kFileNotFound));
  const auto check = CheckIdentifiedStream(Output(), expected);
  EXPECT_TRUE(check.ok) << check.failure;
}

TEST_F(PlayerTest, AddFromTheLibraryThenPlayGivesTheGroupInNameOrder) {
  // Written out of order, with a transition piece that a group's Add leaves out.
  const std::vector<IdentifiedTrack> tracks = {
      {3, kSecond / 4}, {1, kSecond / 3}, {2, kSecond / 5 + 1}};
  for (const IdentifiedTrack& t : tracks) test::WriteIdentifiedTrack(game_.path(), NameOf(t.id), t);
  test::WriteIdentifiedTrack(game_.path(), "tst_01to02", {9, 400});
  const Library& library = player_.Scan();
  ASSERT_EQ(library.groups.size(), 1u);

  EXPECT_TRUE(player_.Add({0, std::nullopt}).empty());
  EXPECT_EQ(player_.List(), (std::vector<TrackName>{"tst_01", "tst_02", "tst_03"}));
  EXPECT_EQ(player_.Total(), kSecond / 3 + kSecond / 5 + 1 + kSecond / 4);
  EXPECT_TRUE(player_.Add({7, std::nullopt}).empty()) << "a node outside the library adds nothing";
  EXPECT_EQ(player_.List().size(), 3u);

  ASSERT_FALSE(player_.Play());
  TickUntil([&] { return player_.PlayedOut(); });
  const auto check = CheckIdentifiedStream(Output(), {tracks[1], tracks[2], tracks[0]});
  EXPECT_TRUE(check.ok) << check.failure;
}

TEST_F(PlayerTest, HeardFollowsTheEntrySoundingFromTheFirstToTheLast) {
  Add(1, kSecond / 2);
  Add(2, kSecond / 3 + 2);  // a partial frame, which is not heard
  Add(3, kSecond / 2);
  EXPECT_FALSE(player_.Heard()) << "nothing is heard before Play";
  ASSERT_FALSE(player_.Play());
  std::vector<std::size_t> entries;
  TickUntil([&] {
    if (const std::optional<HeardTrack> heard = player_.Heard()) {
      EXPECT_LT(heard->positionBytes, heard->lengthBytes);
      EXPECT_EQ(heard->name, NameOf(static_cast<int>(heard->entry) + 1));
      EXPECT_EQ(heard->lengthBytes,
                WholeFrameBytes(heard->entry == 1 ? kSecond / 3 + 2 : kSecond / 2));
      if (entries.empty() || entries.back() != heard->entry) entries.push_back(heard->entry);
    }
    return player_.PlayedOut();
  });
  EXPECT_EQ(entries, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_FALSE(player_.Heard()) << "silent once the list has played out";
}

TEST_F(PlayerTest, StopSilencesAtOnceAndPlayStartsAgainFromTheFirstEntry) {
  const std::vector<IdentifiedTrack> list = {Add(1, kSecond), Add(2, kSecond), Add(3, kSecond)};
  ASSERT_FALSE(player_.Play());
  TickUntil([&] { return player_.Elapsed() >= kSecond * 3 / 2; });
  const std::uint64_t atStop = player_.Elapsed();

  player_.Stop();
  EXPECT_FALSE(player_.Playing());
  EXPECT_TRUE(player_.Feeder().Header1().IsDone());
  EXPECT_TRUE(player_.Feeder().Header2().IsDone());
  EXPECT_EQ(player_.Elapsed(), 0u);
  for (int i = 0; i < 10; ++i) Tick();  // stopped: the ticks queue nothing
  EXPECT_EQ(player_.Elapsed(), 0u);

  ASSERT_FALSE(player_.Play());
  EXPECT_EQ(player_.Feeder().NextTrack, 0);
  TickUntil([&] { return player_.PlayedOut(); });
  const std::string output = Output();

  // The second start of entry 0 splits the output into the stopped run and the full one.
  const std::string firstFrame = test::IdentifiedTrackBytes(1, 4);
  std::size_t second = output.find(firstFrame, output.find(firstFrame) + 4);
  while (second != std::string::npos && second % 4 != 0)
    second = output.find(firstFrame, second + 1);
  ASSERT_NE(second, std::string::npos) << "Play after Stop did not start again from entry 0";
  const auto stopped = CheckIdentifiedStream(std::string_view(output).substr(0, second), list,
                                             StreamEnd::kMayStopEarly);
  EXPECT_TRUE(stopped.ok) << stopped.failure;
  EXPECT_GE(stopped.matchedFrames * 4, atStop);
  EXPECT_LT(stopped.matchedFrames * 4, 2 * kSecond) << "the second track played on after Stop";
  const auto again = CheckIdentifiedStream(std::string_view(output).substr(second), list);
  EXPECT_TRUE(again.ok) << again.failure;
  EXPECT_TRUE(failures_.empty());
}

// A pause holds the sound by the device's own pause: the output holds silence exactly where
// the clock stood, and as music it is the list played straight through: no frame lost, none
// heard twice, every boundary exact.
TEST_F(DiskPlayerTest, PauseAndResumeLoseNothingAndRepeatNothing) {
  std::vector<IdentifiedTrack> list;
  for (int id = 1; id <= 5; ++id) list.push_back(Add(id, kSecond * (3 + id) / 10 + id % 3));
  ASSERT_FALSE(player_.Play());
  // Early in the first track; just after the first refill, the second track sounding; in the
  // last track.
  const std::vector<std::function<bool()>> pausePoints = {
      [&] { return player_.Elapsed() >= kSecond / 5; },
      [&] { return player_.Feeder().NextTrack == 3; },
      [&] { return player_.Heard() && player_.Heard()->entry == 4; },
  };
  std::vector<std::uint64_t> heldAt;
  for (const auto& point : pausePoints) {
    TickUntil(point);
    player_.Pause();
    ASSERT_EQ(player_.State(), Transport::kPaused);
    for (int i = 0; i < 10; ++i) Tick();  // the device's last moment before the pause ends
    const std::uint64_t held = player_.Elapsed();
    const std::optional<HeardTrack> heard = player_.Heard();
    const std::int32_t next = player_.Feeder().NextTrack;
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(player_.Elapsed(), held) << "the clock ran on in a pause";
    EXPECT_EQ(player_.Feeder().NextTrack, next) << "a paused tick fed the device";
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(player_.Heard()->positionBytes, heard->positionBytes);
    heldAt.push_back(held);
    player_.Resume();
    EXPECT_EQ(player_.State(), Transport::kPlaying);
  }
  TickUntil([&] { return player_.PlayedOut(); });
  EXPECT_EQ(player_.Elapsed(), [&] {
    std::uint64_t whole = 0;
    for (const IdentifiedTrack& t : list) whole += WholeFrameBytes(t.byteLength);
    return whole;
  }());

  const test::SplitCapture split = test::SplitSilence(Output());
  const auto check = CheckIdentifiedStream(split.music, list);
  EXPECT_TRUE(check.ok) << check.failure;
  ASSERT_EQ(split.silences.size(), heldAt.size()) << "silence where nothing was paused";
  for (std::size_t i = 0; i < heldAt.size(); ++i)
    EXPECT_EQ(split.silences[i].musicFrames * kBytesPerFrame, heldAt[i]) << "pause " << i;
  EXPECT_TRUE(failures_.empty());
}

// From a pause, Stop, Clear and Load do what they do from playing, and the device is no longer
// held: the next Play is heard from the first entry.
TEST_F(PlayerTest, StopClearAndLoadFromAPauseActAsFromPlaying) {
  struct Case {
    const char* verb;
    std::function<void(Player&, const std::string& listFile)> act;
    bool listKept;
  };
  const Case cases[] = {
      {"Stop", [](Player& p, const std::string&) { p.Stop(); }, true},
      {"Clear", [](Player& p, const std::string&) { p.Clear(); }, false},
      {"Load", [](Player& p, const std::string& file) { EXPECT_TRUE(p.Load(file).empty()); }, true},
  };
  const std::vector<IdentifiedTrack> list = {Add(1, kSecond / 2), Add(2, kSecond / 3)};
  const std::string listFile = game_.At("list.txt");
  WritePlaylistFile(listFile, {NameOf(1), NameOf(2)});
  std::vector<IdentifiedTrack> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb);
    ASSERT_FALSE(player_.Play());
    TickUntil([&] { return player_.Elapsed() >= kSecond / 5; });
    player_.Pause();
    const std::uint64_t changes = player_.StateChanges();
    c.act(player_, listFile);
    EXPECT_EQ(player_.State(), Transport::kStopped);
    EXPECT_GT(player_.StateChanges(), changes);
    EXPECT_EQ(player_.Elapsed(), 0u);
    EXPECT_FALSE(player_.Heard());
    EXPECT_TRUE(player_.Feeder().Header1().IsDone());
    EXPECT_TRUE(player_.Feeder().Header2().IsDone());
    EXPECT_EQ(player_.List().size(), c.listKept ? 2u : 0u);
    if (!c.listKept) player_.AddNames({NameOf(1), NameOf(2)});
    ASSERT_FALSE(player_.Play());
    TickUntil([&] { return player_.PlayedOut(); });
  }
  // Each round: the start of the list up to its pause, then the whole list once more.
  const std::string output = Output();
  const test::SplitCapture split = test::SplitSilence(output);
  const std::string firstFrame = test::IdentifiedTrackBytes(1, 4);
  std::vector<std::size_t> starts;
  for (std::size_t at = split.music.find(firstFrame); at != std::string::npos;
       at = split.music.find(firstFrame, at + 4))
    if (at % 4 == 0) starts.push_back(at);
  ASSERT_EQ(starts.size(), 2 * std::size(cases)) << "every Play starts from the first entry";
  starts.push_back(split.music.size());
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    const auto part = std::string_view(split.music).substr(starts[i], starts[i + 1] - starts[i]);
    const auto check = CheckIdentifiedStream(
        part, list, i % 2 == 0 ? StreamEnd::kMayStopEarly : StreamEnd::kComplete);
    EXPECT_TRUE(check.ok) << "part " << i << ": " << check.failure;
    if (i % 2 == 0) {
      EXPECT_LT(check.matchedFrames * 4, kSecond / 2) << "played on after the verb";
    }
  }
}

// What each transport command comes to in each state, and what it leaves: the window's one
// button toggles (and goes on from a pause), the media keys' Play goes on from a pause and
// starts a played-out list again, Pause holds only what plays, and nothing but Stop acts while
// the device is being got back. A command that comes to nothing changes nothing.
TEST_F(PlayerTest, EachCommandComesToTheVerbItsStateCallsFor) {
  enum From { kStopped, kPlaying, kPaused, kPlayedOut, kRecovering };
  const char* fromNames[] = {"stopped", "playing", "paused", "played out", "recovering"};
  const Transport fromStates[] = {Transport::kStopped, Transport::kPlaying, Transport::kPaused,
                                  Transport::kPlayedOut, Transport::kRecovering};
  struct Outcome {
    Verb verb;
    Transport after;
  };
  const Outcome play{Verb::kPlay, Transport::kPlaying};
  const Outcome resume{Verb::kResume, Transport::kPlaying};
  const Outcome pause{Verb::kPause, Transport::kPaused};
  const Outcome stop{Verb::kStop, Transport::kStopped};
  const auto none = [](Transport stays) { return Outcome{Verb::kNone, stays}; };
  struct Row {
    const char* name;
    Command command;
    Outcome outcomes[5];  // from each state, in the order of From
  };
  const Row rows[] = {
      {"PlayStop", Command::kPlayStop, {play, stop, resume, stop, stop}},
      {"Play",
       Command::kPlay,
       {play, none(Transport::kPlaying), resume, play, none(Transport::kRecovering)}},
      {"Pause",
       Command::kPause,
       {none(Transport::kStopped), pause, none(Transport::kPaused), none(Transport::kPlayedOut),
        none(Transport::kRecovering)}},
      {"PlayPause", Command::kPlayPause, {play, pause, resume, play, none(Transport::kRecovering)}},
      {"Stop", Command::kStop, {none(Transport::kStopped), stop, stop, stop, stop}},
  };
  Add(1, kSecond / 2);
  const auto arrange = [&](From from) {
    player_.Stop();
    device_.FailOpens(false);
    if (from == kStopped) return;
    ASSERT_FALSE(player_.Play());
    Tick();
    if (from == kPaused) player_.Pause();
    if (from == kPlayedOut) TickUntil([&] { return player_.PlayedOut(); });
    if (from == kRecovering) {
      device_.FailOpens(true);
      device_.Lose();
      Tick();
    }
  };
  for (const Row& row : rows) {
    for (int from = kStopped; from <= kRecovering; ++from) {
      SCOPED_TRACE(std::string(row.name) + " while " + fromNames[from]);
      arrange(static_cast<From>(from));
      ASSERT_EQ(player_.State(), fromStates[from]);
      const Outcome& expected = row.outcomes[from];
      const std::uint64_t changes = player_.StateChanges();
      const std::uint64_t elapsed = player_.Elapsed();
      EXPECT_EQ(player_.VerbFor(row.command), expected.verb);
      EXPECT_FALSE(player_.Carry(row.command));
      EXPECT_EQ(player_.State(), expected.after);
      if (expected.verb == Verb::kNone) {
        EXPECT_EQ(player_.StateChanges(), changes);
      }
      // Play starts from the first entry; going on from a pause keeps the clock where it stood.
      if (expected.verb == Verb::kPlay) {
        EXPECT_EQ(player_.Feeder().NextTrack, 0);
        EXPECT_EQ(player_.Elapsed(), 0u);
      }
      if (expected.verb == Verb::kResume) {
        EXPECT_EQ(player_.Elapsed(), elapsed);
      }
    }
  }
}

// Play that cannot open a device fails through the command as through the verb, and the
// button's toggle then offers Play again.
TEST_F(PlayerTest, ACommandThatPlaysReportsWhyNoDeviceOpened) {
  Add(1, kSecond / 2);
  player_.Shutdown();
  device_.FailOpens(true);
  for (Command command : {Command::kPlayStop, Command::kPlay, Command::kPlayPause}) {
    const std::optional<Failure> failure = player_.Carry(command);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(Is(*failure, DeviceFailure::kNotOpened));
    EXPECT_EQ(player_.VerbFor(Command::kPlayStop), Verb::kPlay);
  }
}

TEST_F(PlayerTest, ClearWhilePlayingStopsFirstAndEmptiesTheList) {
  const std::vector<IdentifiedTrack> list = {Add(1, kSecond), Add(2, kSecond)};
  ASSERT_FALSE(player_.Play());
  TickUntil([&] { return player_.Elapsed() >= kSecond / 2; });
  const std::uint64_t generation = player_.ListGeneration();

  player_.Clear();
  EXPECT_FALSE(player_.Playing());
  EXPECT_TRUE(player_.List().empty());
  EXPECT_EQ(player_.Total(), 0u);
  EXPECT_EQ(player_.Elapsed(), 0u);
  EXPECT_NE(player_.ListGeneration(), generation);
  for (int i = 0; i < 20; ++i) Tick();
  const auto check = CheckIdentifiedStream(Output(), list, StreamEnd::kMayStopEarly);
  EXPECT_TRUE(check.ok) << check.failure;
  EXPECT_LT(check.matchedFrames * 4, kSecond) << "the first track played on after Clear";
}

TEST_F(PlayerTest, LoadWhilePlayingStopsFirstThenReplacesTheList) {
  Add(1, kSecond);
  Add(2, kSecond);
  const IdentifiedTrack third = Add(3, kSecond / 5);
  const std::string path = game_.At("list.txt");
  WritePlaylistFile(path, {NameOf(3), "tst_77", NameOf(3)});
  ASSERT_FALSE(player_.Play());
  TickUntil([&] { return player_.Elapsed() >= kSecond / 2; });

  const std::vector<Failure> failures = player_.Load(path);
  EXPECT_FALSE(player_.Playing()) << "Load stops playback before it reads the file";
  EXPECT_EQ(player_.Elapsed(), 0u);
  EXPECT_EQ(player_.List(), (std::vector<TrackName>{NameOf(3), "tst_77", NameOf(3)}));
  EXPECT_EQ(player_.Total(), 2 * third.byteLength);
  EXPECT_EQ(failures, (std::vector<Failure>{FileFailure("tst_77", file_code::kFileNotFound)}));

  // A list file that cannot be read leaves the list as it was and names no track.
  const std::vector<Failure> missing = player_.Load(game_.At("none.txt"));
  EXPECT_EQ(missing, (std::vector<Failure>{FileFailure("", file_code::kFileNotFound)}));
  EXPECT_EQ(player_.List().size(), 3u);

  ASSERT_FALSE(player_.Play());
  TickUntil([&] { return player_.PlayedOut(); });
  EXPECT_EQ(failures_, (std::vector<Failure>{FileFailure("tst_77", file_code::kFileNotFound)}));
}

TEST_F(PlayerTest, PlayOnAnEmptyListPlaysWhatIsAddedLater) {
  ASSERT_FALSE(player_.Play());
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_TRUE(player_.Playing());
  EXPECT_EQ(player_.Feeder().NextTrack, 0);
  EXPECT_EQ(player_.Elapsed(), 0u);

  const std::vector<IdentifiedTrack> list = {Add(1, kSecond / 3), Add(2, kSecond / 2 + 1)};
  TickUntil([&] { return player_.PlayedOut(); });
  const auto check = CheckIdentifiedStream(Output(), list);
  EXPECT_TRUE(check.ok) << check.failure;
}

TEST_F(PlayerTest, AOneEntryListLeavesSlotTwoUnused) {
  const std::vector<IdentifiedTrack> list = {Add(1, kSecond / 2)};
  ASSERT_FALSE(player_.Play());
  Tick();
  EXPECT_FALSE(player_.Feeder().Header1().IsDone()) << "queued on slot 1";
  TickUntil([&] { return player_.PlayedOut(); });
  EXPECT_EQ(player_.Feeder().Header2().lpData, nullptr);
  EXPECT_TRUE(player_.Feeder().Buffer2().empty());
  const auto check = CheckIdentifiedStream(Output(), list);
  EXPECT_TRUE(check.ok) << check.failure;
}

TEST_F(PlayerTest, EntriesThatCannotBeLoadedAreReportedOnceAndSkipped) {
  std::vector<IdentifiedTrack> list;
  list.push_back(Add(1, kSecond / 3));
  test::WriteIdentifiedTrack(game_.path(), "tst_97", {97, 0});
  std::filesystem::resize_file(game_.At("Music/tst/tst_97.raw"), 8ull << 40);  // 8 TiB, sparse
  // The group folder exists but not the file; no such group folder; too large for memory.
  player_.AddNames({"tst_98", "zzz_01", "tst_97"});
  list.push_back(Add(2, kSecond / 3));
  player_.AddNames({"tst_99"});  // missing last entry

  ASSERT_FALSE(player_.Play());
  Tick();
  EXPECT_EQ(player_.Feeder().NextTrack, 5) << "slot 2 went on past three bad entries at once";
  TickUntil([&] { return player_.PlayedOut(); });
  for (int i = 0; i < 10; ++i) Tick();

  EXPECT_EQ(failures_, (std::vector<Failure>{FileFailure("tst_98", file_code::kFileNotFound),
                                             FileFailure("zzz_01", file_code::kInvalidFilename),
                                             OutOfMemory("tst_97"),
                                             FileFailure("tst_99", file_code::kFileNotFound)}));
  const auto check = CheckIdentifiedStream(Output(), list);
  EXPECT_TRUE(check.ok) << check.failure;
}

// The entry heard follows the device's position against what was queued, on a device that
// gives buffers back before their end is heard, as a sound server does: never none while a
// track sounds, and at each boundary it changes once, to the next entry, at frame 0.
TEST_F(PlayerTest, HeardChangesOncePerBoundaryAtTheBoundary) {
  device_.SetLead(std::chrono::milliseconds(200));
  std::vector<std::uint64_t> starts;  // where each entry begins in the stream
  std::uint64_t whole = 0;
  for (int id = 1; id <= 5; ++id) {
    const IdentifiedTrack track =
        Add(id, kSecond * (2 + id) / 10 + static_cast<std::uint64_t>(id % 3));
    starts.push_back(whole);
    whole += WholeFrameBytes(track.byteLength);
  }
  ASSERT_FALSE(player_.Play());
  std::vector<std::size_t> changes;
  while (!player_.PlayedOut()) {
    // As of the tick: what the window and the media keys are told.
    const std::uint64_t at = player_.Tick().elapsedBytes;
    device_.Advance(std::chrono::milliseconds(100));
    ASSERT_LT(device_.Played().size(), 2 * whole + 10 * kSecond) << "never played out";
    const std::optional<HeardTrack> heard = player_.Heard();
    if (player_.PlayedOut()) break;
    ASSERT_TRUE(heard.has_value()) << "none heard at " << at << " of " << whole;
    std::size_t entry = 0;
    while (entry + 1 < starts.size() && at >= starts[entry + 1]) ++entry;
    EXPECT_EQ(heard->entry, entry) << "at " << at;
    EXPECT_EQ(heard->positionBytes, at - starts[entry]);
    if (changes.empty() || changes.back() != heard->entry) changes.push_back(heard->entry);
  }
  EXPECT_EQ(changes, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(player_.Elapsed(), whole);
  EXPECT_FALSE(player_.Heard());
}

// A sound clock that steps back a little just after a boundary (read by a tick that came right
// after the one that saw the boundary): the entry heard, which the media keys' Metadata tells,
// has changed once and does not flip back to the entry before.
TEST_F(PlayerTest, HeardNeverFlipsBackWhenTheClockStepsBackAfterABoundary) {
  std::vector<std::uint64_t> starts;
  std::uint64_t whole = 0;
  for (int id = 1; id <= 4; ++id) {
    starts.push_back(whole);
    whole += WholeFrameBytes(Add(id, kSecond * (3 + id) / 10 + 44).byteLength);
  }
  ASSERT_FALSE(player_.Play());
  std::vector<std::size_t> heard;  // as of each tick
  auto tick = [&] {
    player_.Tick();
    if (const std::optional<HeardTrack> now = player_.Heard()) heard.push_back(now->entry);
  };
  while (!player_.PlayedOut()) {
    tick();
    if (heard.size() >= 2 && heard.back() != heard[heard.size() - 2]) {
      // Past the boundary by less than a tick: the clock now reads a little before it.
      const std::uint64_t past = player_.Elapsed() - starts[heard.back()];
      device_.StepBack(past + 8);
      tick();
      device_.StepBack(0);
    }
    device_.Advance(std::chrono::milliseconds(100));
    ASSERT_LT(device_.Played().size(), 2 * whole + 10 * kSecond) << "never played out";
  }
  std::vector<std::size_t> changes;
  for (std::size_t entry : heard)
    if (changes.empty() || changes.back() != entry) changes.push_back(entry);
  EXPECT_EQ(changes, (std::vector<std::size_t>{0, 1, 2, 3}));
}

// Play when no device opens says why and stays stopped; once the device is there, Play plays.
TEST_F(PlayerTest, PlayWithoutADeviceSaysWhyAndAPlayLaterPlays) {
  player_.Shutdown();
  const std::vector<IdentifiedTrack> list = {Add(1, kSecond / 2)};
  device_.FailOpens(true);
  const std::optional<Failure> failure = player_.Play();
  ASSERT_TRUE(failure.has_value());
  EXPECT_TRUE(Is(*failure, DeviceFailure::kNotOpened));
  EXPECT_EQ(failure->reason, "the virtual device is told to fail");
  EXPECT_EQ(player_.State(), Transport::kStopped);
  device_.FailOpens(false);
  ASSERT_FALSE(player_.Play());
  TickUntil([&] { return player_.PlayedOut(); });
  const auto check = CheckIdentifiedStream(Output(), list);
  EXPECT_TRUE(check.ok) << check.failure;
}

// A device lost while playing is opened again, and playback goes on from a little before the
// sound stopped, never before the oldest track still held: a loss just after a boundary, once
// the slot of the track before it has been refilled, goes on from that track's frame 0. A loss
// found only ticks after the sound stopped, while the device's position ran on over what it
// held, goes on from before where the sound stopped too. The clock then ends exactly at the
// list's length, the track heard after the resume is the whole track, and while the device is
// away the list has not played out, also in its last track.
TEST_F(PlayerTest, ALostDeviceComesBackAndPlaybackGoesOnFromWhereItWas) {
  struct Case {
    const char* name;
    std::uint64_t lostAt;     // stream position where the sound stops
    int unnoticedTicks;       // ticks, after that, before the device reads lost
    int absentTicks;          // ticks the device stays away
    std::uint64_t resumedAt;  // the stream position playback goes on from
    int heldMs = 200;         // what the device holds ahead of what is heard
  };
  constexpr std::uint64_t kTrack = kSecond;  // each of four tracks
  constexpr std::uint64_t kLead = WholeFrameBytes(kBytesPerSecond / 4);
  const Case cases[] = {
      {"in the list's first moment", kSecond / 10, 0, 0, 0},
      {"mid-track", kTrack + kSecond / 2, 0, 3, kTrack + kSecond / 2 - kLead},
      {"just after a boundary, the slot before refilled", 2 * kTrack + kSecond / 10, 0, 0,
       2 * kTrack},
      {"in the last track", 3 * kTrack + kSecond / 2, 0, 5, 3 * kTrack + kSecond / 2 - kLead},
      {"found lost late, the position having run on over a deep buffer", kTrack + kSecond / 2, 4, 0,
       kTrack + kSecond / 2 - kLead, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir game;
    test::VirtualDevice device;
    device.SetLead(std::chrono::milliseconds(c.heldMs));
    Player player(GameFolder(game.path()), kClient, device.Seam());
    std::vector<IdentifiedTrack> list;
    for (int id = 1; id <= 4; ++id) {
      list.push_back({id, kTrack + static_cast<std::uint64_t>(id % 2)});
      test::WriteIdentifiedTrack(game.path(), NameOf(id), list.back());
      player.AddNames({NameOf(id)});
    }
    ASSERT_FALSE(player.Play());
    // Ticks of 100 ms, the last one ending where the loss comes.
    while (player.Elapsed() + kSecond / 10 <= c.lostAt) {
      player.Tick();
      device.Advance(std::chrono::milliseconds(100));
    }
    player.Tick();
    device.Advance(std::chrono::milliseconds((c.lostAt - player.Elapsed()) * 1000 / kSecond));
    if (c.lostAt > 2 * kTrack && c.lostAt < 2 * kTrack + kLead) {
      ASSERT_EQ(player.Feeder().NextTrack, 4) << "the slot before was not refilled yet";
    }
    const std::size_t playedBefore = device.Played().size();
    device.GoSilent();
    for (int i = 0; i < c.unnoticedTicks; ++i) {
      player.Tick();
      device.Advance(std::chrono::milliseconds(100));
    }
    device.Lose();
    device.FailOpens(c.absentTicks > 0);
    for (int i = 0; i <= c.absentTicks; ++i) {
      if (i == c.absentTicks) device.FailOpens(false);
      const TickReport tick = player.Tick();
      EXPECT_FALSE(tick.deviceLost);
      if (i < c.absentTicks) {
        EXPECT_EQ(player.State(), Transport::kRecovering);
        EXPECT_FALSE(player.PlayedOut());
      }
      device.Advance(std::chrono::milliseconds(100));
    }
    // The tick that opened it queued again; 100 ms have been played since.
    const std::optional<HeardTrack> heard = player.Heard();
    ASSERT_TRUE(heard.has_value());
    const std::size_t entry = c.resumedAt / kTrack;
    EXPECT_EQ(heard->entry, entry);
    EXPECT_EQ(heard->positionBytes, c.resumedAt - entry * kTrack);
    EXPECT_EQ(heard->lengthBytes, kTrack) << "the track heard is the whole track";
    while (!player.PlayedOut()) {
      player.Tick();
      device.Advance(std::chrono::milliseconds(100));
      ASSERT_LT(device.Played().size(), 40 * kSecond) << "never played out";
    }
    EXPECT_EQ(player.Elapsed(), 4 * kTrack) << "the clock at the list's end";
    const auto check =
        CheckIdentifiedStream(std::string_view(device.Played()).substr(playedBefore), list,
                              StreamEnd::kComplete, Underruns::kFail, c.resumedAt / kBytesPerFrame);
    EXPECT_TRUE(check.ok) << check.failure;
  }
}

// A device that does not come back: the ticks go on trying while the clock stands, and after
// two to three seconds playback stops and the report says why, once.
TEST_F(PlayerTest, ADeviceGoneForGoodStopsPlaybackWithinSeconds) {
  Add(1, 5 * kSecond);
  ASSERT_FALSE(player_.Play());
  TickUntil([&] { return player_.Elapsed() >= kSecond; });
  const std::uint64_t heard = player_.Tick().elapsedBytes;  // lost right after this tick
  device_.Lose();
  device_.FailOpens(true);
  const auto [report, after] = TickUntilGivenUp(heard);
  ASSERT_TRUE(report);
  EXPECT_GE(after, std::chrono::seconds(2));
  EXPECT_LE(after, std::chrono::seconds(3));
  EXPECT_TRUE(Is(*report, DeviceFailure::kLost));
  EXPECT_EQ(report->reason, "the virtual device is told to fail");
  EXPECT_EQ(player_.State(), Transport::kStopped);
  EXPECT_GT(device_.Attempts(), 10) << "each tick tries again";
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(player_.Tick().deviceLost) << "told twice";
}

// A device lost before anything was heard (the sound server stopped just as Play opened it)
// never played: giving up on it says that no device could be opened, not that one was lost.
TEST_F(PlayerTest, ADeviceLostBeforeAnythingWasHeardIsToldAsNotOpened) {
  Add(1, 5 * kSecond);
  ASSERT_FALSE(player_.Play());
  device_.Lose();
  device_.FailOpens(true);
  const auto [report, after] = TickUntilGivenUp(0);
  ASSERT_TRUE(report);
  EXPECT_TRUE(Is(*report, DeviceFailure::kNotOpened));
  EXPECT_EQ(report->reason, "the virtual device is told to fail");
  EXPECT_EQ(player_.State(), Transport::kStopped);
}

// A device slow to open and slow to play: playback is as gapless as ever, the clock follows
// what was played, and a reopen that takes long still resumes.
TEST_F(PlayerTest, ASlowDeviceStillPlaysTheListWhole) {
  const std::vector<IdentifiedTrack> list = {Add(1, kSecond / 2), Add(2, kSecond / 3 + 1),
                                             Add(3, kSecond / 2)};
  device_.SetSpeed(0.5);
  device_.SetOpenTime(std::chrono::milliseconds(900));
  ASSERT_FALSE(player_.Play());
  TickUntil([&] { return player_.Elapsed() >= kSecond / 4; });
  EXPECT_LE(player_.Elapsed(), device_.Played().size());
  device_.Lose();
  TickUntil([&] { return player_.PlayedOut(); });
  EXPECT_EQ(device_.Opens(), 2);
  EXPECT_EQ(player_.Elapsed(), WholeFrameBytes(kSecond / 2) * 2 + WholeFrameBytes(kSecond / 3 + 1));
  EXPECT_TRUE(failures_.empty());
}

// A device still opening at Play (its device thread waits on a server slow to answer): Play
// returns at once, the ticks wait for the device while the clock stands at 0, and once it has
// opened the list is heard whole from its first frame.
TEST_F(PlayerTest, PlayWithTheDeviceStillOpeningIsHeardFromTheFirstFrameOnceItOpens) {
  const std::vector<IdentifiedTrack> list = {Add(1, kSecond / 2), Add(2, kSecond / 3 + 1)};
  player_.Shutdown();
  device_.HoldOpens(std::chrono::milliseconds(600));
  const std::size_t before = device_.Played().size();
  const auto begun = device_.Now();
  ASSERT_FALSE(player_.Play());
  EXPECT_EQ(player_.State(), Transport::kRecovering);
  EXPECT_TRUE(player_.Playing());
  while (!device_.Open()) {
    const TickReport tick = player_.Tick();
    EXPECT_FALSE(tick.deviceLost);
    EXPECT_EQ(tick.elapsedBytes, 0u) << "the clock counted what nobody heard";
    EXPECT_EQ(player_.State(), Transport::kRecovering);
    device_.Advance(std::chrono::milliseconds(100));
    ASSERT_LT(device_.Now() - begun, std::chrono::seconds(2)) << "never opened";
  }
  EXPECT_GE(device_.Now() - begun, std::chrono::milliseconds(600));
  TickUntil([&] { return player_.PlayedOut(); });
  EXPECT_EQ(device_.Opens(), 2);
  EXPECT_EQ(player_.Elapsed(), WholeFrameBytes(kSecond / 2) + WholeFrameBytes(kSecond / 3 + 1));
  const std::string output = Output();
  const auto check =
      CheckIdentifiedStream(std::string_view(output).substr(before), list, StreamEnd::kComplete);
  EXPECT_TRUE(check.ok) << check.failure;
  EXPECT_TRUE(failures_.empty());
}

// An open that takes longer than a second counts as a sound system that is not there, through
// the same retry as a lost device: the ticks go on trying while the clock stands, playback
// stops after two to three seconds with one failure that says why, and the opens still under
// way then never leave a device open.
TEST_F(PlayerTest, AnOpenThatDoesNotAnswerIsGivenUpAsNoDeviceAfterTheRetryTime) {
  Add(1, kSecond);
  player_.Shutdown();
  device_.HoldOpens(std::chrono::milliseconds(1500));
  ASSERT_FALSE(player_.Play());
  const auto [report, after] = TickUntilGivenUp(0);
  ASSERT_TRUE(report);
  EXPECT_GE(after, std::chrono::seconds(2));
  EXPECT_LE(after, std::chrono::seconds(3));
  EXPECT_TRUE(Is(*report, DeviceFailure::kNotOpened));
  EXPECT_NE(report->reason.find("did not answer"), std::string::npos) << report->reason;
  EXPECT_EQ(player_.State(), Transport::kStopped);
  for (int i = 0; i < 30; ++i) {
    EXPECT_FALSE(player_.Tick().deviceLost) << "told twice";
    device_.Advance(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(device_.Open()) << "an open given up on left its device open";
  EXPECT_EQ(device_.Opens(), 1);  // the fixture's own
  // Once the device answers again, Play opens it as ever.
  device_.HoldOpens(std::chrono::milliseconds(0));
  ASSERT_FALSE(player_.Play());
  EXPECT_EQ(player_.State(), Transport::kPlaying);
  EXPECT_TRUE(device_.Open());
}

// Destroying a player while the device still reads a slot: the device is closed before the
// buffers go. Under AddressSanitizer a read of a freed buffer ends the test.
TEST(PlayerLifetimeTest, APlayingPlayerIsDestroyedWithoutTheDeviceReadingFreedBuffers) {
  test::TempDir game;
  test::DiskAudio disk(0);  // as fast as it goes: the device is reading all the time
  const IdentifiedTrack track{1, 20 * kSecond};
  test::WriteIdentifiedTrack(game.path(), "tst_01", track);
  test::WriteIdentifiedTrack(game.path(), "tst_02", {2, 20 * kSecond});
  {
    Player player(GameFolder(game.path()), kClient);
    ASSERT_FALSE(player.OpenDevice());
    player.AddNames({"tst_01", "tst_02"});
    ASSERT_FALSE(player.Play());
    player.Tick();
    ASSERT_TRUE(WaitUntil([&] { return player.Elapsed() > kSecond; }));
  }
  const auto check =
      CheckIdentifiedStream(disk.Output(), {track, {2, 20 * kSecond}}, StreamEnd::kMayStopEarly);
  EXPECT_TRUE(check.ok) << check.failure;
  EXPECT_GT(check.matchedFrames, 0u);
}

TEST(PlayerWithoutDeviceTest, PlayFailsSayingWhyAndStaysStopped) {
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  test::TempDir game;
  test::WriteIdentifiedTrack(game.path(), "tst_01", {1, 400});
  Player player(GameFolder(game.path()), kClient);
  const std::optional<Failure> atStart = player.OpenDevice();
  ASSERT_TRUE(atStart.has_value());
  player.AddNames({"tst_01"});

  const std::optional<Failure> failure = player.Play();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->name, "");
  EXPECT_TRUE(Is(*failure, DeviceFailure::kNotOpened));
  EXPECT_NE(failure->reason.find("nonexistent"), std::string::npos) << failure->reason;
  EXPECT_FALSE(player.Playing());
  EXPECT_FALSE(player.DeviceOpen());
  const TickReport tick = player.Tick();
  EXPECT_EQ(tick.elapsedBytes, 0u);
  EXPECT_EQ(tick.totalBytes, 400u);
  EXPECT_TRUE(tick.skipped.empty());
  unsetenv("SDL_AUDIODRIVER");
}

// The feeder on its own, with no device to take what it queues.
TEST(FeederWithoutDeviceTest, QueuesNothingMoreAfterTheFirstAttemptOnEachSlot) {
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  WaveOut device;
  ASSERT_TRUE(device.Open(kClient).has_value());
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
  EXPECT_FALSE(state.Header1().IsDone());
  EXPECT_FALSE(state.Header2().IsDone());
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace orvane
