// Our clock of the libpulse stream in virtual time, against a server whose word comes late,
// early or not at all: each case is what the server told when, and what the clock must read at
// given moments. libpulse_clock_test.cpp holds it to the real servers' recordings.
#include "playback/output/stream_clock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "library/audio_format.h"

namespace orvane {
namespace {

using Micros = StreamClock::Micros;

constexpr Micros kMs = 1000;

// Bytes of the stream played in `ms` at the track format's rate, in whole frames.
std::int64_t At(Micros ms) {
  return ms * kSampleRate / 1000 * kBytesPerFrame;
}

// What the server tells, at `ms` on the virtual clock.
struct Told {
  enum Kind { kReport, kStarted, kRanDry, kAlive, kTaken, kHold, kGo } kind;
  Micros ms;
  std::int64_t index = 0;  // kReport, kRanDry: the byte; kTaken: every byte before it
  bool playing = true;     // kReport
  Micros heardByMs = 0;    // kRanDry
};

// What the clock reads at `ms`, within [least, most] bytes.
struct Reads {
  Micros ms;
  std::int64_t least, most;
};

struct ClockCase {
  const char* name;
  std::vector<Told> told;
  std::vector<Reads> reads;
};

// A server that plays from 0 ms on, everything taken up to 10 s ahead unless a case says less.
const std::vector<ClockCase> kClockCases = {
    {"stands until the server starts",
     {{Told::kReport, 0, 0, false}, {Told::kTaken, 0, At(10'000)}},
     {{0, 0, 0}, {300, 0, 0}}},
    {"runs at the stream's rate from the report",
     {{Told::kTaken, 0, At(10'000)}, {Told::kReport, 100, At(40)}, {Told::kAlive, 500}},
     {{100, At(40), At(40)}, {600, At(540), At(540)}}},
    {"a late report sets it back to what it says",
     {{Told::kTaken, 0, At(10'000)},
      {Told::kReport, 0, 0},
      {Told::kAlive, 400},
      {Told::kReport, 800, At(770)}},
     {{799, At(799), At(799)}, {800, At(770), At(770)}, {900, At(870), At(870)}}},
    {"an early report sets it forward",
     {{Told::kTaken, 0, At(10'000)}, {Told::kReport, 0, 0}, {Told::kReport, 500, At(530)}},
     {{500, At(530), At(530)}, {600, At(630), At(630)}}},
    {"no report for long: requests keep it running",
     {{Told::kTaken, 0, At(10'000)},
      {Told::kReport, 0, 0},
      {Told::kAlive, 500},
      {Told::kAlive, 1000},
      {Told::kAlive, 1500},
      {Told::kAlive, 2000}},
     {{2500, At(2500), At(2500)}}},
    {"a server that stops: it stands kRunOn past the last sign of life",
     {{Told::kTaken, 0, At(10'000)}, {Told::kReport, 0, 0}, {Told::kAlive, 500}},
     {{1480, At(1480), At(1480)}, {1481, At(1480), At(1480)}, {5000, At(1480), At(1480)}}},
    {"a request late by a moment: it stood, and goes on where it should be",
     {{Told::kTaken, 0, At(10'000)},
      {Told::kReport, 0, 0},
      {Told::kAlive, 1000},
      {Told::kAlive, 1990}},
     {{1985, At(1980), At(1980)}, {1990, At(1990), At(1990)}, {2100, At(2100), At(2100)}}},
    {"never past what the server has taken",
     {{Told::kTaken, 0, At(300)}, {Told::kReport, 0, 0}, {Told::kAlive, 400}},
     {{200, At(200), At(200)}, {400, At(300), At(300)}, {700, At(300), At(300)}}},
    {"a pause holds it, and it goes on from the very byte",
     {{Told::kTaken, 0, At(10'000)},
      {Told::kReport, 0, 0},
      {Told::kHold, 400},
      {Told::kReport, 410, At(400), false},
      {Told::kGo, 1400},
      {Told::kReport, 1410, At(410)}},
     {{900, At(400), At(400)},
      {1400, At(400), At(400)},
      {1405, At(405), At(405)},
      {1500, At(500), At(500)}}},
    {"a boundary in the stream is no event: it runs straight through",
     {{Told::kTaken, 0, At(10'000)},
      {Told::kReport, 0, 0},
      {Told::kAlive, 500},
      {Told::kTaken, 600, At(10'000) + At(1000)}},
     {{1000, At(1000), At(1000)}}},
    {"ran dry at the list's end: stands at its end once the sink has played it",
     {{Told::kTaken, 0, At(1200)},
      {Told::kReport, 0, 0},
      {Told::kAlive, 500},
      {Told::kRanDry, 1000, At(1200), true, 1900},
      {Told::kTaken, 1010, At(1600)}},  // the tail of silence behind it
     {{1100, At(1100), At(1100)},
      {1200, At(1200), At(1200)},
      {1500, At(1200), At(1200)},
      {3000, At(1200), At(1200)}}},
    {"ran dry, told after the sink's latency: no more than it was given",
     {{Told::kTaken, 0, At(10'000)},
      {Told::kReport, 0, 0},
      {Told::kRanDry, 400, At(1000), true, 600},
      {Told::kReport, 500, At(1000) - At(100), false}},
     {{500, At(900), At(900)}, {600, At(1000), At(1000)}, {5000, At(1000), At(1000)}}},
    {"started again after running dry: runs on from where it stood",
     {{Told::kTaken, 0, At(1000)},
      {Told::kReport, 0, 0},
      {Told::kRanDry, 1000, At(1000), true, 1000},
      {Told::kTaken, 3000, At(5000)},
      {Told::kStarted, 3000},
      {Told::kReport, 3005, At(1000)}},
     {{2000, At(1000), At(1000)}, {3000, At(1000), At(1000)}, {3500, At(1495), At(1495)}}},
};

class StreamClockTest : public testing::TestWithParam<ClockCase> {};

TEST_P(StreamClockTest, ReadsWhatTheServerLastToldRunOn) {
  const ClockCase& c = GetParam();
  StreamClock clock;
  clock.Restart(0, 0);
  std::size_t next = 0;
  for (const Reads& read : c.reads) {
    for (; next < c.told.size() && c.told[next].ms <= read.ms; ++next) {
      const Told& t = c.told[next];
      const Micros at = t.ms * kMs;
      switch (t.kind) {
        case Told::kReport:
          clock.Report(t.index, t.playing, at);
          break;
        case Told::kStarted:
          clock.Started(at);
          break;
        case Told::kRanDry:
          clock.RanDry(t.index, at, t.heardByMs * kMs);
          break;
        case Told::kAlive:
          clock.Alive(at);
          break;
        case Told::kTaken:
          clock.Taken(t.index);
          break;
        case Told::kHold:
          clock.Hold(at);
          break;
        case Told::kGo:
          clock.Go(at);
          break;
      }
    }
    // Bytes reckoned from two moments may round a frame apart from a byte count of one.
    const std::int64_t heard = clock.Heard(read.ms * kMs);
    EXPECT_GE(heard, read.least - kBytesPerFrame) << "at " << read.ms << " ms";
    EXPECT_LE(heard, read.most + kBytesPerFrame) << "at " << read.ms << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamClockTest, testing::ValuesIn(kClockCases),
                         [](const testing::TestParamInfo<ClockCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != 0; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// Every ms of a run with reports off by up to ±30 ms, now and then missing: never past what the
// server took, and never further than the last report's error from the truth while it plays.
TEST(StreamClockTest, NeverPassesWhatTheServerTookWhateverTheReportsSay) {
  StreamClock clock;
  clock.Restart(0, 0);
  std::uint32_t seed = 12345;
  const auto random = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(range));
  };
  std::int64_t taken = At(300);
  clock.Taken(taken);
  std::optional<Micros> lastError;
  for (Micros ms = 0; ms < 20'000; ++ms) {
    const Micros at = ms * kMs;
    // The server takes half a second at a time, half a second ahead of what it plays.
    if (ms % 500 == 0) {
      taken = At(ms + 800);
      clock.Taken(taken);
      clock.Alive(at);
    }
    if (ms % 700 == 350 && random(4) != 0) {
      lastError = random(61) - 30;
      clock.Report(At(ms + *lastError), true, at);
    }
    const std::int64_t heard = clock.Heard(at);
    ASSERT_LE(heard, taken) << "at " << ms << " ms: past what the server took";
    if (lastError) {
      ASSERT_LE(std::abs(heard - At(ms)), At(std::abs(*lastError)) + 2 * kBytesPerFrame)
          << "at " << ms << " ms";
    }
  }
}

}  // namespace
}  // namespace orvane
