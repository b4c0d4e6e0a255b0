#include "playback/output/wave_out.h"

#include "library/audio_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "disk_audio.h"
#include "identified_block.h"
#include "support/identified_tracks.h"

namespace orvane {
namespace {

using test::Block;
using test::CheckIdentifiedStream;
using test::DiskAudio;
using test::IdentifiedTrack;
using test::MakeBlocks;
using test::StreamEnd;
using test::TracksOf;
using test::WaitUntil;

constexpr std::uint64_t kSecond = kBytesPerSecond;

// Buffers under test are written behind a leader that plays for a while in wall time (a second
// of audio at 5 ms per 512-frame device buffer lasts about 200 ms), so they are all queued
// before the device reaches them, however late the scheduler lets the test thread run; only
// then can a gap between them be the layer's fault.
constexpr int kPacedDelayMs = 5;
constexpr std::uint64_t kLeaderBytes = kSecond;

std::vector<std::uint64_t> BehindLeader(std::vector<std::uint64_t> lengths) {
  lengths.insert(lengths.begin(), kLeaderBytes);
  return lengths;
}

TEST(WaveOutTest, QueuedBuffersComeOutBackToBackAndAreDoneInOrder) {
  DiskAudio disk(kPacedDelayMs);
  WaveOut device;
  ASSERT_TRUE(test::Opens(device));
  // Lengths that end mid device buffer, a single frame, and one longer than a device buffer.
  auto blocks = MakeBlocks(BehindLeader({5000 * 4, 4, 513 * 4, 7 * 2048 + 12, 3000 * 4}));
  for (auto& b : blocks) ASSERT_TRUE(device.Write(b->header));

  bool inOrder = true;
  ASSERT_TRUE(WaitUntil([&] {
    for (std::size_t i = 1; i < blocks.size(); ++i)
      if (blocks[i]->header.IsDone() && !blocks[i - 1]->header.IsDone()) inOrder = false;
    return blocks.back()->header.IsDone();
  }));
  EXPECT_TRUE(inOrder) << "a buffer was done before the one written ahead of it";
  std::uint64_t total = 0;
  for (auto& b : blocks) total += b->bytes.size();
  EXPECT_EQ(device.Position(), total);

  device.Close();
  const auto check = CheckIdentifiedStream(disk.Output(), TracksOf(blocks));
  EXPECT_TRUE(check.ok) << check.failure;
}

// Only whole frames play: a partial frame at a buffer's end is left out, so the next buffer
// still starts on the left channel; a buffer without a whole frame is done at once.
struct LengthsCase {
  const char* name;
  std::vector<std::uint64_t> lengths;
};

void PrintTo(const LengthsCase& c, std::ostream* os) {
  *os << c.name;
}

class WaveOutLengthsTest : public testing::TestWithParam<LengthsCase> {};

TEST_P(WaveOutLengthsTest, PlaysWholeFramesOnlyAndKeepsChannelsAligned) {
  DiskAudio disk(kPacedDelayMs);
  WaveOut device;
  ASSERT_TRUE(test::Opens(device));
  auto blocks = MakeBlocks(BehindLeader(GetParam().lengths));
  std::uint64_t wholeBytes = 0;
  for (auto& b : blocks) {
    ASSERT_TRUE(device.Write(b->header));
    if (b->bytes.size() < 4) {
      EXPECT_TRUE(b->header.IsDone()) << "no whole frame: done at once";
    }
    wholeBytes += b->bytes.size() / 4 * 4;
  }
  ASSERT_TRUE(WaitUntil([&] {
    for (auto& b : blocks)
      if (!b->header.IsDone()) return false;
    return true;
  }));
  EXPECT_EQ(device.Position(), wholeBytes);
  device.Close();
  const auto check = CheckIdentifiedStream(disk.Output(), TracksOf(blocks));
  EXPECT_TRUE(check.ok) << check.failure;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaveOutLengthsTest,
    testing::Values(LengthsCase{"OneOddByte", {4001, 4000}},
                    LengthsCase{"EveryPartialFrameSize", {4001, 4002, 4003, 4000}},
                    LengthsCase{"ZeroLengthBetween", {4000, 0, 4000}},
                    LengthsCase{"ZeroLengthFirstAndLast", {0, 8000, 0}},
                    LengthsCase{"PartialFrameOnly", {3, 4000, 2, 1}}, LengthsCase{"OnlyEmpty", {0}},
                    LengthsCase{"OddAcrossDeviceBuffers", {2048 * 3 + 1, 2047, 2049}}),
    [](const testing::TestParamInfo<LengthsCase>& info) { return info.param.name; });

TEST(WaveOutTest, ResetGivesEveryBufferBackZeroesThePositionAndStopsOutput) {
  DiskAudio disk(1);
  WaveOut device;
  ASSERT_TRUE(test::Opens(device));
  auto blocks = MakeBlocks({60 * kSecond, kSecond});
  for (auto& b : blocks) ASSERT_TRUE(device.Write(b->header));
  ASSERT_TRUE(WaitUntil([&] { return device.Position() >= 2 * kSecond; }));
  const std::uint64_t before = device.Position();

  device.Reset();
  EXPECT_TRUE(blocks[0]->header.IsDone());
  EXPECT_TRUE(blocks[1]->header.IsDone());
  EXPECT_EQ(device.Position(), 0u);
  // Several device buffers' worth of time: nothing more of the reset buffers may come out.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(device.Position(), 0u);

  // The device plays on normally after a reset.
  Block after(IdentifiedTrack{3, kSecond / 2});
  ASSERT_TRUE(device.Write(after.header));
  ASSERT_TRUE(WaitUntil([&] { return after.header.IsDone(); }));
  EXPECT_EQ(device.Position(), kSecond / 2);
  device.Close();

  // The output: a prefix of the first buffer, silence, then the whole of the last.
  const std::string output = disk.Output();
  const std::string firstFrameOfAfter = after.bytes.substr(0, 4);
  std::size_t split = output.find(firstFrameOfAfter);
  while (split != std::string::npos && split % 4 != 0)
    split = output.find(firstFrameOfAfter, split + 1);
  ASSERT_NE(split, std::string::npos) << "the buffer written after the reset never played";
  const auto beforeReset = CheckIdentifiedStream(std::string_view(output).substr(0, split),
                                                 TracksOf(blocks), StreamEnd::kMayStopEarly);
  EXPECT_TRUE(beforeReset.ok) << beforeReset.failure;
  EXPECT_GE(beforeReset.matchedFrames * 4, before);
  EXPECT_LT(beforeReset.matchedFrames * 4, 60 * kSecond) << "the reset buffer played to its end";
  const auto afterReset =
      CheckIdentifiedStream(std::string_view(output).substr(split), {after.track});
  EXPECT_TRUE(afterReset.ok) << afterReset.failure;
}

TEST(WaveOutTest, CloseWhilePlayingGivesBuffersBackAndCanOpenAgain) {
  DiskAudio disk(1);
  WaveOut device;
  ASSERT_TRUE(test::Opens(device));
  Block playing(IdentifiedTrack{1, 60 * kSecond});
  ASSERT_TRUE(device.Write(playing.header));
  ASSERT_TRUE(WaitUntil([&] { return device.Position() >= kSecond; }));

  device.Close();
  EXPECT_FALSE(device.IsOpen());
  EXPECT_TRUE(playing.header.IsDone());
  EXPECT_EQ(device.Position(), 0u);
  device.Close();  // a second close does nothing

  const auto check =
      CheckIdentifiedStream(disk.Output(), {playing.track}, StreamEnd::kMayStopEarly);
  EXPECT_TRUE(check.ok) << check.failure;
  EXPECT_GE(check.matchedFrames * 4, kSecond);

  DiskAudio again(0);
  ASSERT_TRUE(test::Opens(device));
  Block next(IdentifiedTrack{2, kSecond / 4});
  ASSERT_TRUE(device.Write(next.header));
  ASSERT_TRUE(WaitUntil([&] { return next.header.IsDone(); }));
  device.Close();
  const auto reopened = CheckIdentifiedStream(again.Output(), {next.track});
  EXPECT_TRUE(reopened.ok) << reopened.failure;
}

TEST(WaveOutTest, FailedOpenSaysWhyQueuesNothingAndCanBeTriedAgain) {
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  WaveOut device;
  const std::optional<std::string> reason = device.Open("orvane tests");
  ASSERT_TRUE(reason.has_value());
  EXPECT_FALSE(device.IsOpen());
  EXPECT_NE(reason->find("nonexistent"), std::string::npos) << *reason;

  Block block(IdentifiedTrack{1, 4000});
  EXPECT_FALSE(device.Write(block.header));
  EXPECT_FALSE(block.header.IsDone()) << "a buffer the device never took must not look played";
  EXPECT_EQ(device.Position(), 0u);
  device.Reset();
  device.Close();

  DiskAudio disk(0);
  ASSERT_TRUE(test::Opens(device));
  ASSERT_TRUE(device.Write(block.header));
  ASSERT_TRUE(WaitUntil([&] { return block.header.IsDone(); }));
  device.Close();
  const auto check = CheckIdentifiedStream(disk.Output(), {block.track});
  EXPECT_TRUE(check.ok) << check.failure;
}

}  // namespace
}  // namespace orvane
