/*
 * Checks that byte counts turn into h:mm:ss text, through a table of counts for the time alone and
 * a few direct calls for the window caption.
 */
#include "playback/time_display.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace orvane {
namespace {

struct TimeCase {
  std::uint64_t bytes;
  const char* shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TimeCase; without it a failing case is printed as raw bytes.
void PrintTo(const TimeCase& c, std::ostream* os) {
  *os << c.bytes << " bytes";
}

// Bytes in one shown second; a started second is dropped, so 88199 still shows 0:00:00.
constexpr std::uint64_t kSecond = 88200;

class FormatTimeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(FormatTimeTest, ShowsWholeSecondsAsHoursMinutesSeconds) {
  EXPECT_EQ(FormatTime(GetParam().bytes), GetParam().shown);
}

// 4294967295 / 88200 gives 48695 whole seconds, which is 13:31:35; one byte more is still within
// that second. Hours are not padded and do not roll over into days.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatTimeTest,
    testing::Values(TimeCase{0, "0:00:00"}, TimeCase{88199, "0:00:00"}, TimeCase{88200, "0:00:01"},
                    TimeCase{59 * kSecond, "0:00:59"}, TimeCase{60 * kSecond, "0:01:00"},
                    TimeCase{(10 * 60 - 1) * kSecond, "0:09:59"},
                    TimeCase{(3600 + 2 * 60 + 5) * kSecond, "1:02:05"},
                    TimeCase{(3600 + 2 * 60 + 5) * kSecond + kSecond - 1, "1:02:05"},
                    TimeCase{10 * 3600 * kSecond, "10:00:00"},
                    // The largest count a 32-bit position could hold, then counts beyond it:
                    // they go on instead of wrapping to 0.
                    TimeCase{4294967295u, "13:31:35"}, TimeCase{4294967296u, "13:31:35"},
                    TimeCase{14 * 3600 * kSecond, "14:00:00"},
                    TimeCase{1000 * 3600 * kSecond + 59 * 60 * kSecond, "1000:59:00"}));

TEST(FormatCaptionTest, PutsElapsedThenTotalInTheWindowTitle) {
  EXPECT_EQ(FormatCaption("Orvane soundtrack player", 0, 0),
            "Orvane soundtrack player: 0:00:00 (0:00:00)");
  EXPECT_EQ(FormatCaption("Orvane soundtrack player", 88200, (3600 + 2 * 60 + 5) * kSecond),
            "Orvane soundtrack player: 0:00:01 (1:02:05)");
  // 14 hours are 4445280000 bytes, so the total must also pass through the caption without being
  // cut to 32 bits.
  EXPECT_EQ(FormatCaption("Orvane soundtrack player", 0, 14 * 3600 * kSecond),
            "Orvane soundtrack player: 0:00:00 (14:00:00)");
}

}  // namespace
}  // namespace orvane
