// The checker the playback tests rely on must itself catch every kind of fault it is there for.
#include "support/identified_tracks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::test {
namespace {

// Every cut and count in this file works in four-byte frames, so a frame of silence is four zero
// bytes.
std::string Silence(std::size_t frames) {
  return std::string(frames * 4, '\0');
}

// Leaves out the bytes after the last whole frame, which must not be heard: 4003 bytes give 1000
// frames, or 4000 bytes, and the three left over are dropped.
std::string WholeOf(const IdentifiedTrack& t) {
  return IdentifiedTrackBytes(t.id, WholeFrames(t.byteLength) * 4);
}

// The lengths cover a three-byte tail, an empty entry, a two-byte tail and an exact fit, which
// play as 1000, 0, 200 and 1000 frames. The expected numbers below follow from these, and entry
// indices count the empty one, so id 3 is entry 2.
const std::vector<IdentifiedTrack> kList = {{1, 4003}, {2, 0}, {3, 802}, {4, 4000}};

// The silence before and after differs in length, so a leading count of 10 cannot have come from
// the end.
std::string Perfect() {
  std::string s = Silence(10);
  for (const auto& t : kList) s += WholeOf(t);
  return s + Silence(5);
}

// A zero sample in a track could pass for silence, and the checks tell gaps from music by that
// difference. The length is odd, so the loop stops before the last byte, which has no partner.
TEST(IdentifiedTracksTest, TracksHaveTheirLengthAndNoZeroSample) {
  const std::string bytes = IdentifiedTrackBytes(7, 70001);
  ASSERT_EQ(bytes.size(), 70001u);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    ASSERT_FALSE(bytes[i] == 0 && bytes[i + 1] == 0) << "zero sample at byte " << i;
}

TEST(IdentifiedTracksTest, AcceptsTheExactConcatenationAmidSilence) {
  const auto check = CheckIdentifiedStream(Perfect(), kList);
  EXPECT_TRUE(check.ok) << check.failure;
  EXPECT_EQ(check.leadingSilence, 10u);
  EXPECT_EQ(check.matchedFrames, 1000u + 200u + 1000u);
  for (const auto& b : MeasureBoundaries(Perfect(), kList)) {
    EXPECT_TRUE(b.found);
    EXPECT_EQ(b.insertedFrames, 0);
    EXPECT_EQ(b.lostFrames, 0);
  }
}

// Each capture is checked against kList, and `mentions` need only occur somewhere in the failure
// text.
struct FaultCase {
  const char* name;
  std::string captured;
  const char* mentions;  // the failure names where it happened
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class IdentifiedTracksFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(IdentifiedTracksFaultTest, ReportsTheFirstMismatch) {
  const auto check = CheckIdentifiedStream(GetParam().captured, kList);
  EXPECT_FALSE(check.ok);
  EXPECT_NE(check.failure.find(GetParam().mentions), std::string::npos) << check.failure;
}

// From there on no frame of the capture lines up with a frame of a track, so the failure is
// expected at the first frame of id 3.
std::string WithPartialFramePlayed() {
  // Track 1's odd tail played: the next track starts three bytes late.
  return IdentifiedTrackBytes(1, 4003) + WholeOf(kList[2]) + WholeOf(kList[3]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdentifiedTracksFaultTest,
    testing::Values(
        FaultCase{"GapAtBoundary",
                  WholeOf(kList[0]) + Silence(1) + WholeOf(kList[2]) + WholeOf(kList[3]),
                  "entry 2 (id 3) frame 0, heard silence"},
        FaultCase{"LostFrame", WholeOf(kList[0]) + WholeOf(kList[2]).substr(4) + WholeOf(kList[3]),
                  "entry 2 (id 3) frame 0, heard id 3 frame 1"},
        FaultCase{"TrackMissing", WholeOf(kList[0]) + WholeOf(kList[3]), "entry 2 (id 3) frame 0"},
        FaultCase{"PartialFramePlayed", WithPartialFramePlayed(), "entry 2 (id 3) frame 0"},
        FaultCase{"EndsEarly", WholeOf(kList[0]) + WholeOf(kList[2]), "ends before entry 3"},
        FaultCase{"MusicAfterTheEnd", Perfect() + IdentifiedTrackBytes(9, 4), "after the last"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST(IdentifiedTracksTest, AStoppedStreamMayEndEarlyButNotSkip) {
  // All 1000 frames of id 1, then 40 bytes, which are 10 frames of id 3. The last frame heard has
  // index 1009 in the concatenation, and LastHeardStreamFrame gives the 1010 just past it.
  const std::string stopped = WholeOf(kList[0]) + WholeOf(kList[2]).substr(0, 40) + Silence(3);
  const auto check = CheckIdentifiedStream(stopped, kList, StreamEnd::kMayStopEarly);
  EXPECT_TRUE(check.ok) << check.failure;
  EXPECT_EQ(check.matchedFrames, 1000u + 10u);
  EXPECT_EQ(LastHeardStreamFrame(stopped, kList), 1010u);

  // Stopping early excuses only a missing end: here music follows the silent frame at the
  // boundary, so the silence is a gap.
  const std::string skipped = WholeOf(kList[0]) + Silence(1) + WholeOf(kList[2]).substr(0, 40);
  EXPECT_FALSE(CheckIdentifiedStream(skipped, kList, StreamEnd::kMayStopEarly).ok);
  EXPECT_FALSE(CheckIdentifiedStream(Silence(3), kList, StreamEnd::kComplete).ok);
}

TEST(IdentifiedTracksTest, AStreamThatWentOnFromAFrameIsCheckedFromThereOn) {
  const std::string rest = WholeOf(kList[2]) + WholeOf(kList[3]);
  // Frames 600 to 999 of id 1 and then the rest; the four silent frames in front do not count
  // towards the starting frame.
  const std::string fromInsideTheFirst = Silence(4) + WholeOf(kList[0]).substr(600 * 4) + rest;
  EXPECT_TRUE(
      CheckIdentifiedStream(fromInsideTheFirst, kList, StreamEnd::kComplete, Underruns::kFail, 600)
          .ok);
  // Past the empty entry: the third entry's first frame is frame 1000 of the concatenation.
  EXPECT_TRUE(CheckIdentifiedStream(rest, kList, StreamEnd::kComplete, Underruns::kFail, 1000).ok);
  // A frame early, a frame late, or from the start: the first frame heard is not the one due.
  for (const std::uint64_t wrong : {599u, 601u, 0u}) {
    const auto check = CheckIdentifiedStream(fromInsideTheFirst, kList, StreamEnd::kComplete,
                                             Underruns::kFail, wrong);
    EXPECT_FALSE(check.ok) << "from frame " << wrong;
    // The failure names the frame that was due, not frame 600 that was heard.
    EXPECT_NE(check.failure.find("entry 0 (id 1) frame " + std::to_string(wrong)),
              std::string::npos)
        << check.failure;
  }
}

TEST(IdentifiedTracksTest, ToleratesServerUnderrunsInsideTracksOnlyWhenAsked) {
  const std::string one = WholeOf(kList[0]);
  const std::string three = WholeOf(kList[2]);
  const std::string four = WholeOf(kList[3]);
  const std::string rest = three + four;
  // The two flags are the verdicts of the two modes on the same capture, while `lost` holds for
  // whichever of them tolerates it.
  struct Case {
    const char* name;
    std::string captured;
    bool tolerated;      // with kTolerateInsideTracks
    bool droppedToo;     // with kTolerateDropsInsideTracks
    std::uint64_t lost;  // frames lost, where tolerated
  };
  // Byte offsets are four times the frame: a cut at 400 ends after frame 99. Going on from 480 is
  // frame 120, so 20 frames are lost; from 416 it is frame 104, so 4 are lost; from 396 it is
  // frame 99 a second time, which neither mode accepts.
  const std::vector<Case> cases = {
      {"silence inside", one.substr(0, 400) + Silence(9) + one.substr(400) + rest, true, true, 0},
      {"silence, then frames dropped", one.substr(0, 400) + Silence(9) + one.substr(480) + rest,
       true, true, 20},
      {"silence at a boundary", one + Silence(1) + rest, false, false, 0},
      {"frames dropped without silence", one.substr(0, 400) + one.substr(416) + rest, false, true,
       4},
      {"many frames dropped without silence", one.substr(0, 400) + one.substr(400 + 4 * 300) + rest,
       false, false, 0},
      {"the last frame of a track dropped", one.substr(0, one.size() - 4) + rest, false, false, 0},
      {"silence, then back in time", one.substr(0, 400) + Silence(9) + one.substr(396) + rest,
       false, false, 0},
      {"silence, then another track", one.substr(0, 400) + Silence(9) + four, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Underruns mode :
         {Underruns::kTolerateInsideTracks, Underruns::kTolerateDropsInsideTracks}) {
      const bool tolerated = mode == Underruns::kTolerateInsideTracks ? c.tolerated : c.droppedToo;
      const auto check = CheckIdentifiedStream(c.captured, kList, StreamEnd::kComplete, mode);
      EXPECT_EQ(check.ok, tolerated) << check.failure;
      if (tolerated) {
        // A break counts as one underrun whether it was silence, dropped frames or both.
        EXPECT_EQ(check.underruns, 1u);
        EXPECT_EQ(check.underrunLostFrames, c.lost);
      }
    }
    // Even a capture that both modes tolerate must fail when no mode is named.
    EXPECT_FALSE(CheckIdentifiedStream(c.captured, kList).ok) << "strict by default";
  }
}

TEST(IdentifiedTracksTest, MeasuresGapsAndLossesAtEachBoundary) {
  // Id 1 stops after frame 997, seven silent frames follow, and id 3 starts at its frame 2, as
  // eight bytes are cut from it.
  const std::string captured = WholeOf(kList[0]).substr(0, 998 * 4) + Silence(7) +
                               WholeOf(kList[2]).substr(8) + WholeOf(kList[3]);
  const auto reports = MeasureBoundaries(captured, kList);
  ASSERT_EQ(reports.size(), 2u);  // the empty track has no boundary of its own
  EXPECT_EQ(reports[0].index, 0u);
  EXPECT_EQ(reports[0].insertedFrames, 7);
  EXPECT_EQ(reports[0].lostFrames, 2 + 2);  // frames 998, 999 of id 1; frames 0, 1 of id 3
  // A report carries the index of the entry before its boundary, so the one between ids 3 and 4
  // has index 2.
  EXPECT_EQ(reports[1].index, 2u);
  EXPECT_EQ(reports[1].insertedFrames, 0);
  EXPECT_EQ(reports[1].lostFrames, 0);
}

// Each break inside a track, whatever its kind; the boundaries and the silence around the music
// are no gap, and neither is a frame number starting again after 32767.
TEST(IdentifiedTracksTest, FindsEveryGapInsideATrack) {
  const std::string one = WholeOf(kList[0]);
  const std::string rest = WholeOf(kList[2]) + Silence(3) + WholeOf(kList[3]);
  // Runs ten frames past the fold, so its frame numbers start again inside the track.
  const std::string folding = IdentifiedTrackBytes(5, (kFrameFold + 10) * 4);
  struct Case {
    const char* name;
    std::string captured;
    std::vector<InsideGap> gaps;
  };
  // A gap is placed at the first frame heard after it, with the last track frame before it: 100
  // frames and 9 silent ones put it at 109, after frame 99. In the last case the lost frame moves
  // the capture one frame early and the silent frame moves it back, so the second gap is at 200.
  const std::vector<Case> cases = {
      {"none", Silence(4) + one + rest + folding + Silence(2), {}},
      {"silence inside",
       one.substr(0, 400) + Silence(9) + one.substr(400) + rest,
       {{109, 1, 99, 9, 0}}},
      {"silence, then frames dropped",
       one.substr(0, 400) + Silence(9) + one.substr(480) + rest,
       {{109, 1, 99, 9, 20}}},
      {"frames dropped without silence",
       one.substr(0, 400) + one.substr(404) + rest,
       {{100, 1, 99, 0, 1}}},
      {"two in one capture",
       one.substr(0, 400) + one.substr(404, 396) + Silence(1) + one.substr(800) + rest,
       {{100, 1, 99, 0, 1}, {200, 1, 199, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No list is passed, so the tracks are told apart by the captured frames alone, and id 5 can
    // appear although kList lacks it.
    const auto gaps = GapsInsideTracks(c.captured);
    // Must stop the test on a mismatch, because the loop indexes both lists by the same `i`.
    ASSERT_EQ(gaps.size(), c.gaps.size());
    for (std::size_t i = 0; i < gaps.size(); ++i) {
      EXPECT_EQ(gaps[i].capturedAt, c.gaps[i].capturedAt);
      EXPECT_EQ(gaps[i].id, c.gaps[i].id);
      EXPECT_EQ(gaps[i].trackFrame, c.gaps[i].trackFrame);
      EXPECT_EQ(gaps[i].silentFrames, c.gaps[i].silentFrames);
      EXPECT_EQ(gaps[i].lostFrames, c.gaps[i].lostFrames);
    }
  }
}

}  // namespace
}  // namespace orvane::test
