// The real sound path, for both output backends, on each sound server Linux desktops run: a
// private server with a null sink (PulseAudio; PipeWire with pipewire-pulse; PipeWire alone),
// recorded from its monitor. Run by with_sound_server, which starts and stops the server. The
// rows that name no SDL driver unset SDL_AUDIODRIVER, as a user's desktop has it, so that the
// wave output layer makes its own choice: its libpulse stream where a PulseAudio server answers,
// SDL's first sound system that opens on PipeWire alone. A row skips on a server its backend
// cannot reach; outside a private server every test is skipped.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend_cases.h"
#include "disk_audio.h"
#include "identified_block.h"
#include "library/audio_format.h"
#include "playback/output/device_thread.h"
#include "playback/output/output_module.h"
#include "playback/output/wave_out.h"
#include "playback/player.h"
#include "support/identified_tracks.h"
#include "support/monitor_recorder.h"
#include "support/scoped_variable.h"
#include "support/sound_server.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::IdentifiedTrack;

constexpr std::uint64_t kSecond = kBytesPerSecond;

using test::Block;
using test::WaitUntil;

using test::BackendCase;
using test::HavePulseServer;
using test::LibpulsePlays;
using test::SignalServer;
using test::SoundServerKind;
using test::Unreachable;

// Sets SDL_AUDIODRIVER for a scope (nullptr: unset) and puts the former value back.
test::ScopedVariable SdlDriver(const char* driver) {
  return {"SDL_AUDIODRIVER", driver ? std::optional<std::string>(driver) : std::nullopt};
}

void KillServer() {
  SignalServer(SIGKILL);
}

// The media.name of every stream playing on the server, from pactl.
std::vector<std::string> ServerStreamNames() {
  std::vector<std::string> names;
  std::FILE* pactl = popen("pactl list sink-inputs", "r");
  if (pactl == nullptr) return names;
  char line[1024];
  const std::string key = "media.name = \"";
  while (std::fgets(line, sizeof line, pactl) != nullptr) {
    const std::string text = line;
    const auto at = text.find(key);
    if (at == std::string::npos) continue;
    const auto from = at + key.size();
    names.push_back(text.substr(from, text.rfind('"') - from));
  }
  pclose(pactl);
  return names;
}

bool ServerPlaysStream(const std::string& name) {
  for (const std::string& n : ServerStreamNames())
    if (n == name) return true;
  return false;
}

class SoundPathTest : public testing::TestWithParam<BackendCase> {};

// The engine plays a list through the device as the window drives it; the recording must hold
// every boundary exact, and what is heard after Stop must match the position at Stop.
TEST_P(SoundPathTest, BoundariesAreExactAndStopIsHeardAtOnce) {
  if (const std::string why = Unreachable(GetParam()); !why.empty()) GTEST_SKIP() << why;
  const auto driver = SdlDriver(GetParam().sdlDriver);

  test::TempDir dir;
  std::vector<TrackName> names;
  const std::vector<IdentifiedTrack> list = test::WriteIdentifiedList(
      dir.path(),
      {kSecond * 3 / 10 + 1, kSecond / 2, 0, kSecond * 4 / 10 + 2, kSecond * 7 / 10,
       kSecond / 3 + 3, kSecond, kSecond * 12 / 10},  // the last is stopped
      names);
  std::uint64_t lastTrackStart = 0;
  for (std::size_t i = 0; i + 1 < list.size(); ++i) lastTrackStart += list[i].byteLength / 4 * 4;

  const std::string recording = dir.At("monitor.raw");
  test::MonitorRecorder recorder(recording);
  ASSERT_TRUE(recorder.WaitUntilRecording(std::chrono::seconds(60)))
      << "the recorder did not start recording the sink's monitor";

  Player player(GameFolder(dir.path()), "orvane sound path test");
  ASSERT_TRUE(player.AddNames(names).empty());
  if (auto failure = player.Play()) FAIL() << "Play failed: " << failure->reason;
  std::uint64_t atStop = 0;
  const bool reached = WaitUntil(
      [&] {
        atStop = player.Elapsed();
        if (atStop >= lastTrackStart + kSecond / 2) return true;
        EXPECT_TRUE(player.Tick().skipped.empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
      },
      std::chrono::seconds(120));
  player.Stop();
  // The recording's clock at Stop: what a person hears after it, whatever the position says.
  const std::uint64_t recordedAtStop = recorder.BytesSoFar() / kBytesPerFrame;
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
  // Only a sound server starved on a busy machine makes an underrun inside a track: reported,
  // not failed. Every boundary (checked above) and every other frame must be exact.
  const auto check = test::CheckIdentifiedStream(captured, list, test::StreamEnd::kMayStopEarly,
                                                 test::Underruns::kTolerateInsideTracks);
  EXPECT_TRUE(check.ok) << check.failure;
  if (check.underruns > 0)
    std::printf("note: %llu underrun(s) of the sound server inside tracks, %llu frames dropped\n",
                static_cast<unsigned long long>(check.underruns),
                static_cast<unsigned long long>(check.underrunLostFrames));

  const auto heard = test::LastHeardStreamFrame(captured, list);
  ASSERT_TRUE(heard.has_value()) << "nothing was heard";
  const std::int64_t afterStop =
      static_cast<std::int64_t>(*heard) - static_cast<std::int64_t>(atStop / kBytesPerFrame);
  std::printf("%s: frames heard after Stop: %lld (%.1f ms)\n", GetParam().name,
              static_cast<long long>(afterStop), afterStop * 1000.0 / kSampleRate);
  // Sound heard after Stop, at most, either way.
  const std::int64_t limit = (LibpulsePlays(GetParam()) ? 50 : 100) * kSampleRate / 1000;
  EXPECT_LE(afterStop, limit) << "sound went on after Stop";
  EXPECT_GE(afterStop, -limit) << "what the position counted as played was not heard";

  // The same by the recording's clock, which also sees what the sound system still held when
  // the position said it was heard. parec hands over every 10 ms on PulseAudio; on PipeWire the
  // recorders' steps are too coarse for this.
  if (test::CurrentSoundServer() == SoundServerKind::kPulseAudio) {
    const auto last = test::LastHeardFrameOf(captured, list.back().id);
    ASSERT_TRUE(last.has_value()) << "the last track was not heard";
    const std::int64_t recordedAfterStop =
        static_cast<std::int64_t>(last->captureEnd) - static_cast<std::int64_t>(recordedAtStop);
    std::printf("%s: music recorded after Stop: %lld frames (%.1f ms)\n", GetParam().name,
                static_cast<long long>(recordedAfterStop),
                recordedAfterStop * 1000.0 / kSampleRate);
    EXPECT_LE(recordedAfterStop, limit) << "music was recorded after Stop";
  }
}

// Pause holds the sound by the sound system's own pause (libpulse corks its stream, SDL pauses
// its device): the recording, its silences taken out, is the list played straight through, no
// frame lost or heard twice and every boundary exact, and it fell silent once per pause, where
// the clock stood. The second pause is held longer than a second, the time after which a device
// that stopped calling for sound counts as lost: a pause is no loss, nothing is retried and no
// failure is told.
TEST_P(SoundPathTest, PauseAndResumeLoseNothingAndRepeatNothing) {
  if (const std::string why = Unreachable(GetParam()); !why.empty()) GTEST_SKIP() << why;
  const auto driver = SdlDriver(GetParam().sdlDriver);

  test::TempDir dir;
  std::vector<TrackName> names;
  const std::vector<IdentifiedTrack> list = test::WriteIdentifiedList(
      dir.path(), {kSecond / 2 + 1, kSecond * 6 / 10, kSecond * 7 / 10 + 1, kSecond * 8 / 10},
      names);
  const std::string recording = dir.At("monitor.raw");
  test::MonitorRecorder recorder(recording);
  ASSERT_TRUE(recorder.WaitUntilRecording(std::chrono::seconds(60)))
      << "the recorder did not start recording the sink's monitor";

  Player player(GameFolder(dir.path()), "orvane pause test");
  ASSERT_TRUE(player.AddNames(names).empty());
  if (auto failure = player.Play()) FAIL() << "Play failed: " << failure->reason;
  auto tick = [&] {
    EXPECT_TRUE(player.Tick().skipped.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  // In the first track, and in the third.
  const std::uint64_t pauseAt[] = {kSecond * 3 / 10, kSecond * 14 / 10};
  const int heldTicks[] = {5, 15};
  std::vector<std::uint64_t> heldAt;
  for (std::size_t p = 0; p < std::size(pauseAt); ++p) {
    ASSERT_TRUE(WaitUntil([&] {
      if (player.Elapsed() >= pauseAt[p]) return true;
      tick();
      return false;
    }));
    player.Pause();
    for (int i = 0; i < 3; ++i) tick();
    const std::uint64_t held = player.Elapsed();
    for (int i = 0; i < heldTicks[p]; ++i) tick();
    EXPECT_EQ(player.Elapsed(), held) << "the clock ran on in a pause";
    heldAt.push_back(held);
    player.Resume();
    // The ticks after the resume find the device playing, not lost.
    for (int i = 0; i < 3; ++i) {
      const TickReport report = player.Tick();
      EXPECT_FALSE(report.deviceLost) << "pause " << p << " was taken for a lost device";
      EXPECT_NE(player.State(), Transport::kRecovering) << "pause " << p << " was taken for a loss";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (player.PlayedOut()) return true;
        tick();
        return false;
      },
      std::chrono::seconds(120)));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  recorder.Stop();
  player.Shutdown();

  const std::string captured = test::ReadBinaryFile(recording);
  // The pauses are the long silences (held 800 ms and 1.8 s). A short one is a sound server starved
  // on a busy machine: tolerated inside a track, as the other sound tests tolerate it.
  struct SilentRun {
    std::uint64_t start, frames;  // in frames of the capture
  };
  const std::uint64_t frames = captured.size() / kBytesPerFrame;
  const auto silentAt = [&](std::uint64_t f) {
    return captured.compare(f * kBytesPerFrame, kBytesPerFrame,
                            std::string(kBytesPerFrame, '\0')) == 0;
  };
  std::vector<SilentRun> pauses;
  std::size_t underruns = 0;
  bool musicSeen = false;
  for (std::uint64_t f = 0, runStart = 0; f < frames; ++f) {
    if (silentAt(f)) continue;
    if (musicSeen && f > runStart + 1) {
      const std::uint64_t length = f - (runStart + 1);
      if (length >= kSampleRate * 4 / 10)
        pauses.push_back({runStart + 1, length});
      else
        ++underruns;
    }
    musicSeen = true;
    runStart = f;
  }
  if (underruns > 0) std::printf("note: %zu underrun(s) of the sound server\n", underruns);
  ASSERT_EQ(pauses.size(), heldAt.size()) << "a pause not held as one, or a long silence unasked";
  // The music between two pauses is exact, every boundary in it included; at each pause it
  // goes on from the frame after the last one heard. Through SDL exactly: it never stops its
  // stream, it writes silence while paused. A PulseAudio server corks and uncorks a stream by
  // rewinding what it had already mixed ahead, and a recording of its sink's monitor may have
  // been passed some of that stretch already, or never be passed it: a few milliseconds heard
  // twice or missed there (up to 169 frames were seen), which a sound card would play straight.
  const std::int64_t rewound = LibpulsePlays(GetParam()) ? 10 * kSampleRate / 1000 : 0;
  const std::int64_t limit = (LibpulsePlays(GetParam()) ? 50 : 100) * kSampleRate / 1000;
  std::uint64_t from = 0;         // the capture's frame where this stretch starts
  std::uint64_t streamFrame = 0;  // where the stretch should start in the list
  for (std::size_t i = 0; i <= heldAt.size(); ++i) {
    const std::uint64_t to = i < heldAt.size() ? pauses[i].start : frames;
    const std::string_view stretch =
        std::string_view(captured).substr(from * kBytesPerFrame, (to - from) * kBytesPerFrame);
    const std::optional<std::uint64_t> first = test::FirstHeardStreamFrame(stretch, list);
    const std::optional<std::uint64_t> last = test::LastHeardStreamFrame(stretch, list);
    ASSERT_TRUE(first && last) << "stretch " << i << " holds no music";
    const std::int64_t jump =
        static_cast<std::int64_t>(*first) - static_cast<std::int64_t>(streamFrame);
    std::printf("%s: stretch %zu starts %+lld frames from where the last one ended\n",
                GetParam().name, i, static_cast<long long>(jump));
    EXPECT_LE(std::abs(jump), rewound) << "stretch " << i << ": frames lost (+) or repeated (-)";
    const auto check = test::CheckIdentifiedStream(
        stretch, list,
        i < heldAt.size() ? test::StreamEnd::kMayStopEarly : test::StreamEnd::kComplete,
        test::Underruns::kTolerateInsideTracks, *first);
    EXPECT_TRUE(check.ok) << "stretch " << i << ": " << check.failure;
    if (i < heldAt.size()) {
      // Where the sound held, against the clock, at most, either way.
      const std::int64_t off =
          static_cast<std::int64_t>(*last) - static_cast<std::int64_t>(heldAt[i] / kBytesPerFrame);
      std::printf("%s: pause %zu held %+lld frames from the clock (%.1f ms)\n", GetParam().name, i,
                  static_cast<long long>(off), off * 1000.0 / kSampleRate);
      EXPECT_LE(off, limit) << "pause " << i << ": sound went on after Pause";
      EXPECT_GE(off, -limit) << "pause " << i << ": the clock ran ahead of the sound";
    }
    if (i < heldAt.size()) from = pauses[i].start + pauses[i].frames;
    streamFrame = *last;
  }
}

// A pause given while the device is still being opened for the first sound (SDL's PipeWire
// device is opened again for it, on the device thread), right after Play or after Stop and Play:
// it holds until Resume, the clock standing at what had been heard, and then the list is heard
// whole from its first frame.
TEST_P(SoundPathTest, APauseWhileTheDeviceOpensHoldsUntilResume) {
  if (const std::string why = Unreachable(GetParam()); !why.empty()) GTEST_SKIP() << why;
  // Our libpulse stream is opened once and never again for the first sound. (Its clock, paused
  // this early, was seen to creep on by a few frames: a matter of that clock, not of the open.)
  if (LibpulsePlays(GetParam())) GTEST_SKIP() << "the libpulse stream is not opened again";
  const auto driver = SdlDriver(GetParam().sdlDriver);
  for (const bool stoppedFirst : {false, true}) {
    SCOPED_TRACE(stoppedFirst ? "Stop, then Play and Pause" : "Play and Pause");
    test::TempDir dir;
    std::vector<TrackName> names;
    const std::vector<IdentifiedTrack> list =
        test::WriteIdentifiedList(dir.path(), {kSecond * 6 / 10 + 2, kSecond / 3 + 1}, names);
    const std::string recording = dir.At("monitor.raw");
    test::MonitorRecorder recorder(recording);
    ASSERT_TRUE(recorder.WaitUntilRecording(std::chrono::seconds(60)));
    Player player(GameFolder(dir.path()), "orvane pause at open test");
    ASSERT_TRUE(player.AddNames(names).empty());
    auto tick = [&] {
      EXPECT_TRUE(player.Tick().skipped.empty());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    if (stoppedFirst) {
      if (auto failure = player.Play()) FAIL() << "Play failed: " << failure->reason;
      ASSERT_TRUE(WaitUntil([&] {
        tick();
        return player.Elapsed() >= kSecond / 4;
      }));
      player.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (auto failure = player.Play()) FAIL() << "Play failed: " << failure->reason;
    player.Tick();  // the first buffer: the device is opened for it
    player.Pause();
    // What the device had already taken is heard first: the clock stands once that has played.
    for (int i = 0; i < 3; ++i) tick();
    const std::uint64_t held = player.Elapsed();
    EXPECT_LE(held, kSecond / 5) << "more was heard than a moment after the pause";
    for (int i = 0; i < 10; ++i) {
      tick();
      ASSERT_EQ(player.Elapsed(), held) << "the pause did not hold: the device plays";
    }
    EXPECT_EQ(player.State(), Transport::kPaused);
    player.Resume();
    ASSERT_TRUE(WaitUntil(
        [&] {
          tick();
          return player.PlayedOut();
        },
        std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    recorder.Stop();
    player.Shutdown();

    // The last start of the list: from its first frame, every frame to its end.
    const std::string captured = test::ReadBinaryFile(recording);
    const std::string first = test::IdentifiedTrackBytes(list[0].id, kBytesPerFrame);
    std::size_t start = captured.rfind(first);
    while (start != std::string::npos && start % kBytesPerFrame != 0)
      start = start == 0 ? std::string::npos : captured.rfind(first, start - 1);
    ASSERT_NE(start, std::string::npos) << "the first track's first frame was never heard";
    const auto check = test::CheckIdentifiedStream(std::string_view(captured).substr(start), list,
                                                   test::StreamEnd::kComplete,
                                                   test::Underruns::kTolerateInsideTracks);
    EXPECT_TRUE(check.ok) << check.failure;
  }
}

// A list played out is heard whole, to its last frame, with nothing inside it: also when a
// track is added while the last one sounds, which then follows it with no gap. (pipewire-pulse
// kept the last part shorter than its cycle until more came, and played a cycle of silence
// before it.)
TEST_P(SoundPathTest, APlayedOutListIsHeardWholeToItsLastFrame) {
  if (const std::string why = Unreachable(GetParam()); !why.empty()) GTEST_SKIP() << why;
  const auto driver = SdlDriver(GetParam().sdlDriver);
  for (const bool addedWhileTheLastSounds : {false, true}) {
    SCOPED_TRACE(addedWhileTheLastSounds ? "a track added while the last one sounds"
                                         : "the list as it was");
    test::TempDir dir;
    std::vector<TrackName> names;
    const std::vector<IdentifiedTrack> list = test::WriteIdentifiedList(
        dir.path(), {kSecond / 2 + 2, kSecond * 7 / 10 + 2, kSecond * 3 / 10 + 1}, names);
    const std::string recording = dir.At("monitor.raw");
    test::MonitorRecorder recorder(recording);
    ASSERT_TRUE(recorder.WaitUntilRecording(std::chrono::seconds(60)));

    Player player(GameFolder(dir.path()), "orvane played out test");
    const std::vector<TrackName> first(names.begin(),
                                       names.end() - (addedWhileTheLastSounds ? 1 : 0));
    ASSERT_TRUE(player.AddNames(first).empty());
    if (auto failure = player.Play()) FAIL() << "Play failed: " << failure->reason;
    std::uint64_t recordedAtPlayedOut = 0;  // the recording's clock when it read played out
    const bool playedOut = WaitUntil(
        [&] {
          EXPECT_TRUE(player.Tick().skipped.empty());
          // The last entry queued and sounding: the device was told nothing more comes.
          if (player.List().size() < names.size() && player.HeardEntry() == first.size() - 1) {
            EXPECT_TRUE(player.AddNames({names.back()}).empty());
          }
          if (player.PlayedOut()) {
            recordedAtPlayedOut = recorder.BytesSoFar() / kBytesPerFrame;
            return true;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          return false;
        },
        std::chrono::seconds(30));
    // Let the last of it reach the recording.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    recorder.Stop();
    player.Shutdown();
    ASSERT_TRUE(playedOut) << "the list was not played out";

    const std::string captured = test::ReadBinaryFile(recording);
    const auto check = test::CheckIdentifiedStream(captured, list);
    EXPECT_TRUE(check.ok) << check.failure;
    // And it read played out soon after its last frame was heard: within a second of the
    // recording's clock (PipeWire's recorders hand over in 100 ms steps).
    const auto last = test::LastHeardFrameOf(captured, list.back().id);
    ASSERT_TRUE(last.has_value()) << "the last track was not heard";
    const std::int64_t late = static_cast<std::int64_t>(recordedAtPlayedOut) -
                              static_cast<std::int64_t>(last->captureEnd);
    std::printf("%s: played out %.0f ms after the last frame was recorded\n", GetParam().name,
                late * 1000.0 / kSampleRate);
    EXPECT_LE(late, static_cast<std::int64_t>(kSampleRate)) << "played out long after the end";
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, SoundPathTest, testing::ValuesIn(test::kBackends),
                         test::BackendRowName);

// Which backend plays: the server's own stream when one answers and SDL_AUDIODRIVER is unset,
// empty or names SDL's PulseAudio driver first (the same server, which SDL's driver could not
// flush); SDL alone when another driver is named. Our stream is the one named after the client:
// SDL names its own otherwise.
TEST(BackendChoiceTest, AServerThatAnswersGetsOurStreamUnlessAnotherSdlDriverIsNamed) {
  if (!HavePulseServer()) GTEST_SKIP() << "no private PulseAudio server";
  const std::string client = "orvane choice test " + std::to_string(getpid());
  for (const char* named :
       {static_cast<const char*>(nullptr), "", "pulseaudio", "PulseAudio", "pulseaudio,alsa"}) {
    SCOPED_TRACE(std::string("SDL_AUDIODRIVER ") +
                 (named ? "'" + std::string(named) + "'" : "unset"));
    {
      const auto driver = SdlDriver(named);
      WaveOut device;
      ASSERT_EQ(device.Open(client), std::nullopt);
      EXPECT_TRUE(WaitUntil([&] { return ServerPlaysStream(client); }, std::chrono::seconds(10)))
          << "no stream named after the client on the server";
    }
    EXPECT_TRUE(WaitUntil([&] { return !ServerPlaysStream(client); }))
        << "the stream outlived the closed device";
  }

  const auto driver = SdlDriver("disk");
  test::DiskAudio disk(0);
  WaveOut device;
  ASSERT_EQ(device.Open(client), std::nullopt);
  Block block({7, kSecond / 10});
  ASSERT_TRUE(device.Write(block.header));
  ASSERT_TRUE(WaitUntil([&] { return block.header.IsDone(); }));
  EXPECT_FALSE(ServerPlaysStream(client)) << "a named SDL driver did not decide alone";
  device.Close();
  EXPECT_TRUE(test::CheckIdentifiedStream(disk.Output(), {block.track}).ok)
      << "the disk driver did not get the buffer";
}

// The position counts what has been heard, not what was handed to the server (that runs up to
// two seconds ahead), and Reset sets it to 0. Each round writes its buffers after a Reset and
// resets again at a different point; the recording tells what was heard of each round.
TEST(LibpulsePositionTest, FollowsWhatIsHeardAndIsZeroAfterReset) {
  if (!HavePulseServer()) GTEST_SKIP() << "no private PulseAudio server";
  const auto driver = SdlDriver(nullptr);
  struct Round {
    std::vector<std::uint64_t> lengths;
    std::uint64_t resetAt;
  };
  const std::vector<Round> rounds = {
      {{kSecond * 14 / 10}, kSecond * 3 / 10},                  // early in the only buffer
      {{kSecond / 2 + 2, kSecond * 14 / 10}, kSecond},          // in the second, past a boundary
      {{kSecond * 14 / 10}, kSecond * 11 / 10},                 // late in a buffer
      {{kSecond / 5, kSecond / 5, kSecond}, kSecond * 6 / 10},  // two short ones before
  };

  test::TempDir dir;
  const std::string recording = dir.At("monitor.raw");
  test::MonitorRecorder recorder(recording);
  ASSERT_TRUE(recorder.WaitUntilRecording(std::chrono::seconds(60)));
  WaveOut device;
  ASSERT_EQ(device.Open("orvane position test"), std::nullopt);

  std::vector<std::vector<IdentifiedTrack>> played;
  std::vector<std::uint64_t> atReset;
  int id = 1;
  for (const Round& round : rounds) {
    std::vector<std::unique_ptr<Block>> blocks;
    played.emplace_back();
    for (std::uint64_t length : round.lengths) {
      blocks.push_back(std::make_unique<Block>(IdentifiedTrack{id++, length}));
      played.back().push_back(blocks.back()->track);
      ASSERT_TRUE(device.Write(blocks.back()->header));
    }
    std::uint64_t position = 0;
    ASSERT_TRUE(WaitUntil([&] { return (position = device.Position()) >= round.resetAt; },
                          std::chrono::seconds(60)));
    device.Reset();
    atReset.push_back(position);
    EXPECT_EQ(device.Position(), 0u);
    for (const auto& b : blocks) EXPECT_TRUE(b->header.IsDone()) << "id " << b->track.id;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(device.Position(), 0u) << "the position moved with nothing queued";
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  recorder.Stop();
  device.Close();

  const std::string captured = test::ReadBinaryFile(recording);
  const std::int64_t limit = kSampleRate / 20;  // 50 ms
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    // Frames of the round heard: all of each buffer before the last one heard, and that one
    // up to its last frame in the recording.
    std::int64_t heard = -1;
    std::uint64_t before = 0;
    for (const IdentifiedTrack& track : played[r]) {
      if (auto last = test::LastHeardFrameOf(captured, track.id))
        heard = static_cast<std::int64_t>(before + last->trackEnd);
      before += test::WholeFrames(track.byteLength);
    }
    ASSERT_GE(heard, 0) << "nothing of round " << r << " was heard";
    const std::int64_t difference = heard - static_cast<std::int64_t>(atReset[r] / kBytesPerFrame);
    std::printf("round %zu: heard %lld frames, position %llu frames at Reset (%+.1f ms)\n", r,
                static_cast<long long>(heard),
                static_cast<unsigned long long>(atReset[r] / kBytesPerFrame),
                difference * 1000.0 / kSampleRate);
    EXPECT_LE(difference, limit) << "round " << r << ": sound went on after Reset";
    EXPECT_GE(difference, -limit) << "round " << r << ": the position ran ahead of the sound";
  }
}

// The elapsed time the window shows, on our libpulse stream: it stands by the first tick after
// Pause, and moves again by the first tick after Resume, not a few ticks later.
TEST(LibpulsePositionTest, TheClockStandsAndGoesOnByTheNextTick) {
  if (!HavePulseServer()) GTEST_SKIP() << "no private PulseAudio server";
  const auto driver = SdlDriver(nullptr);
  test::TempDir dir;
  std::vector<TrackName> names;
  test::WriteIdentifiedList(dir.path(), {kSecond * 8}, names);
  Player player(GameFolder(dir.path()), "orvane pause clock test");
  ASSERT_TRUE(player.AddNames(names).empty());
  if (auto failure = player.Play()) FAIL() << "Play failed: " << failure->reason;
  // A tick as the window's: 100 ms after the last.
  auto tick = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return player.Tick().elapsedBytes;
  };
  ASSERT_TRUE(WaitUntil([&] { return tick() >= kSecond / 2; }, std::chrono::seconds(60)));
  for (int round = 0; round < 3; ++round) {
    player.Pause();
    const std::uint64_t held = tick();
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(tick(), held) << "round " << round << ": the clock ran on after the first tick";
    player.Resume();
    EXPECT_GT(tick(), held) << "round " << round << ": the clock still stood at the first tick";
    for (int i = 0; i < 3; ++i) tick();
  }
  player.Shutdown();
}

// Run on a server of its own (a test of its own in CTest): the server is killed mid-buffer.
// SDL's drivers go on taking data in real time once their server is gone, or (PipeWire's) give
// the queue back, so no buffer is held for ever.
class SdlServerLostTest : public testing::TestWithParam<BackendCase> {};

TEST_P(SdlServerLostTest, TheDeviceReadsClosedDrainsItsQueueAndOpenTriesAfresh) {
  if (const std::string why = Unreachable(GetParam()); !why.empty()) GTEST_SKIP() << why;
  if (LibpulsePlays(GetParam())) GTEST_SKIP() << "the libpulse backend plays here, not SDL";
  const auto driver = SdlDriver(GetParam().sdlDriver);
  Block block({1, 2 * kSecond});
  WaveOut device;
  ASSERT_EQ(device.Open("orvane server lost test"), std::nullopt);
  ASSERT_TRUE(device.Write(block.header));
  ASSERT_TRUE(WaitUntil([&] { return device.Position() >= kSecond / 4; }));
  const auto killed = std::chrono::steady_clock::now();
  KillServer();

  EXPECT_TRUE(WaitUntil([&] { return device.Lost(); }))
      << "the device still reads open with its server gone";
  std::printf("the loss was noticed after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - killed)
                                         .count()));
  EXPECT_TRUE(WaitUntil([&] { return block.header.IsDone(); }))
      << "a buffer queued on the lost device never came back";
  const std::optional<std::string> reason = device.Open("orvane server lost test");
  ASSERT_TRUE(reason.has_value()) << "opened a device with no server anywhere";
  EXPECT_FALSE(reason->empty());
  Block later({2, kSecond});
  EXPECT_FALSE(device.Write(later.header));
  EXPECT_EQ(device.Position(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Backends, SdlServerLostTest, testing::ValuesIn(test::kBackends),
                         test::BackendRowName);

// A PipeWire server that stops answering while its socket stays (stopped, or hung): SDL's
// PipeWire driver still reads "playing", only its callbacks stop. After a second of that the
// device reads lost, since the socket alone cannot tell a hung server from a live one.
TEST(SdlPipeWireServerStoppedTest, TheDeviceReadsLostOnceItsCallbacksStopForASecond) {
  if (!test::HavePipeWire()) GTEST_SKIP() << "no PipeWire server under PulseAudio";
  const auto driver = SdlDriver("pipewire");
  Block block({1, 4 * kSecond});
  WaveOut device;
  // An open that does not come back within a second is given up on, as a player would (and
  // tries again): a slow build on a busy machine may need a second try.
  std::optional<std::string> notOpened;
  for (int attempt = 0; attempt < 5; ++attempt)
    if (!(notOpened = device.Open("orvane server stopped test"))) break;
  ASSERT_EQ(notOpened, std::nullopt);
  ASSERT_TRUE(device.Write(block.header));
  ASSERT_TRUE(WaitUntil([&] { return device.Position() >= kSecond / 4; }));
  SignalServer(SIGSTOP);
  const auto stopped = std::chrono::steady_clock::now();
  // Asked every 50 ms, as often as a window's tick would: the stopped server's queue of pending
  // connections stays short of full for a while, so its socket still names it meanwhile.
  bool lost = false;
  while (!(lost = device.Lost()) &&
         std::chrono::steady_clock::now() - stopped < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto noticed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - stopped);
  SignalServer(SIGCONT);
  EXPECT_TRUE(lost) << "the device still reads open 5 s after its server stopped answering";
  std::printf("the stopped server was noticed after %lld ms\n",
              static_cast<long long>(noticed.count()));
  EXPECT_LE(noticed.count(), 2500) << "noticed later than the device retry allows";
  EXPECT_LT(device.Position(), 4 * kSecond) << "the position ran on with nothing heard";
  device.Close();
  EXPECT_TRUE(block.header.IsDone());
  // SDL's PipeWire driver takes its time to close on a server just let go, now and then longer
  // than any bound here (inside SDL and libpipewire); the window never waits for it, and the
  // test waits a while for the device thread so that it seldom ends with SDL inside its close.
  if (!WaitForDeviceThread(std::chrono::seconds(20)))
    std::printf("note: SDL's close had not come back 20 s after the server was let go\n");
}

// The same for the libpulse backend, which keeps what was not heard for the caller to resume.
TEST(LibpulseServerLostTest, TheDeviceReadsClosedKeepsItsPositionAndQueueUntilReset) {
  if (!HavePulseServer()) GTEST_SKIP() << "no private PulseAudio server";
  const auto driver = SdlDriver(nullptr);
  Block block({1, 3 * kSecond});
  WaveOut device;
  ASSERT_EQ(device.Open("orvane server lost test"), std::nullopt);
  ASSERT_TRUE(device.Write(block.header));
  ASSERT_TRUE(WaitUntil([&] { return device.Position() >= kSecond / 2; }));
  KillServer();

  EXPECT_TRUE(WaitUntil([&] { return device.Lost(); }))
      << "the device still reads open with its server gone";
  const std::uint64_t lastHeard = device.Position();
  EXPECT_GE(lastHeard, kSecond / 2) << "the position was lost with the server";
  EXPECT_LT(lastHeard, 3 * kSecond);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(device.Position(), lastHeard) << "the position ran on with nothing heard";
  EXPECT_FALSE(block.header.IsDone()) << "a buffer that was not heard came back as played";
  Block later({2, kSecond});
  EXPECT_FALSE(device.Write(later.header)) << "a lost device took a buffer";

  device.Reset();
  EXPECT_TRUE(block.header.IsDone());
  EXPECT_EQ(device.Position(), 0u);
  device.Close();

  std::string why;
  auto fresh = MakeOutput(OutputModule::kPulse, why);
  ASSERT_TRUE(fresh) << why;
  const std::optional<std::string> reason = fresh->Open("orvane server lost test");
  ASSERT_TRUE(reason.has_value()) << "opened a stream with no server anywhere";
  EXPECT_FALSE(reason->empty());
  EXPECT_FALSE(fresh->IsOpen());
  fresh->Close();
}

}  // namespace
}  // namespace orvane
