#include "library/track_names.h"

#include <gtest/gtest.h>

#include "support/scoped_locale.h"

namespace orvane {
namespace {

// Names are UTF-8 whatever the locale: every rule gives the same answer in each.
class TrackNamesTest : public test::EachLocaleTest {};
INSTANTIATE_TEST_SUITE_P(Locales, TrackNamesTest, test::EachLocale(), test::LocaleName);

struct LocationCase {
  const char* name;
  const char* location;
};

TEST_P(TrackNamesTest, LocationComesFromTheNameAlone) {
  const LocationCase cases[] = {
      {"abc_01", "music/abc/abc_01.raw"},
      {"abc_01to02", "music/abc/abc_01to02.raw"},
      {"ABC_02", "music/ABC/ABC_02.raw"},
      {"x", "music/x/x.raw"},
      {"ab", "music/ab/ab.raw"},
      {"ab__01", "music/ab_/ab__01.raw"},  // found in folder "ab", looked for in "ab_"
      {"abc_01.raw", "music/abc/abc_01.raw.raw"},
      // Three characters, not three bytes.
      {"\xc3\xa4"
       "bc_01",
       "music/\xc3\xa4"
       "bc/\xc3\xa4"
       "bc_01.raw"},  // äbc_01 in äbc
      {"\xc3\xa4\xc3\xb6_01", "music/\xc3\xa4\xc3\xb6_/\xc3\xa4\xc3\xb6_01.raw"},
      {"\xc3\xa4\xc3\xb6\xc3\xbc_01",
       "music/\xc3\xa4\xc3\xb6\xc3\xbc/\xc3\xa4\xc3\xb6\xc3\xbc_01.raw"},
      {"\xe2\x82\xac"
       "ab_01",
       "music/\xe2\x82\xac"
       "ab/\xe2\x82\xac"
       "ab_01.raw"},
      // Bytes that are not text: one character each.
      {"\xe9\xff\xfe_01", "music/\xe9\xff\xfe/\xe9\xff\xfe_01.raw"},
  };
  for (const LocationCase& c : cases) EXPECT_EQ(TrackFileName(c.name), c.location) << c.name;
}

struct RegularCase {
  const char* group;
  const char* track;
  bool regular;
};

TEST_P(TrackNamesTest, RegularTracksOfAGroup) {
  const RegularCase cases[] = {
      {"abc", "abc_01", true},
      {"abc", "ABC_02", true},
      {"ABC", "abc_03", true},
      {"abc", "abc_1", false},      // 5 characters
      {"abc", "abc-01", false},     // no underscore
      {"abc", "abc_01_02", false},  // 9 characters
      {"abc", "xyz_01", false},     // another prefix
      {"abc", "abc_01to02", false},
      {"abc", "abcd01", false},
      {"abc", "abc_ab", true},  // the last two need not be digits
      {"abc", "ab_", false},
      {"abc", "", false},
      // A 4-character group has its 4th character where the underscore must be.
      {"abcd", "abcd01", false},
      {"abcd", "abcd_1", false},
      {"abcd", "abc_01", false},
      {"abcd", "abcd_", false},
      // Group "ab" holding "ab__01": regular, though it lives in folder "ab_".
      {"ab", "ab__01", true},
      {"ab", "ab_x01", false},  // the fourth character is "x"
      // Shorter than the group: never.
      {"abcdefg", "abc_01", false},
      {"abc_01x", "abc_01", false},
      // Characters, not bytes: "äöü_01" is 6 characters in 9 bytes.
      {"\xc3\xa4\xc3\xb6\xc3\xbc", "\xc3\xa4\xc3\xb6\xc3\xbc_01", true},
      {"\xc3\x84\xc3\x96\xc3\x9c", "\xc3\xa4\xc3\xb6\xc3\xbc_01", true},  // ÄÖÜ, case ignored
      {"abc", "abc_0\xc3\xa4", true},
      {"\xc3\xa4"
       "bc",
       "\xc3\xa4"
       "bc_01",
       true},  // äbc, äbc_01
      {"\xc3\xa4"
       "bc",
       "\xc3\x84"
       "BC_02",
       true},  // äbc, ÄBC_02
      {"\xc3\xa4"
       "bc",
       "\xc3\xa4"
       "bc_012",
       false},  // 7 characters
      {"\xc3\xa4"
       "bc",
       "\xc3\xa4"
       "bc-01",
       false},
      {"\xc3\xa4"
       "b",
       "\xc3\xa4"
       "b__1",
       false},  // äb__1: 5 characters in 6 bytes
      {"\xc3\xa4"
       "bc",
       "\xc3\xa4"
       "bc_0\xff",
       true},  // a stray byte is one character
      // Bytes that are not text count one character each and must match.
      {"\xe9\xff\xfe", "\xe9\xff\xfe_01", true},
      {"\xe9\xff\xfe", "\xe9\xff\xfd_01", false},
  };
  for (const RegularCase& c : cases)
    EXPECT_EQ(IsRegularTrack(c.group, c.track), c.regular) << c.group << " / " << c.track;
}

struct ExtensionCase {
  const char* fileName;
  bool isTrack;
  const char* name;  // when it is one
};

TEST(TrackFiles, ExtensionAndName) {
  const ExtensionCase cases[] = {
      {"abc_01.raw", true, "abc_01"},
      {"abc_01.RAW", true, "abc_01"},
      {"abc_01.Raw", true, "abc_01"},
      {"abc_01.raw.raw", true, "abc_01.raw"},
      {"x.raw", true, "x"},
      {".hidden.raw", true, ".hidden"},
      {"abc_\xe9\xff.raw", true, "abc_\xe9\xff"},
      {"abc_01.rawx", false, ""},
      {"abc_01raw", false, ""},
      {"abc_01.wav", false, ""},
      {"abc_01.raw ", false, ""},
      {"raw", false, ""},
      {"", false, ""},
      // Would be a track without a name, which nothing could locate.
      {".raw", false, ""},
      {".RAW", false, ""},
  };
  for (const ExtensionCase& c : cases) {
    EXPECT_EQ(HasTrackExtension(c.fileName), c.isTrack) << c.fileName;
    if (c.isTrack) {
      EXPECT_EQ(TrackNameFromFile(c.fileName), c.name) << c.fileName;
    }
  }
}

}  // namespace
}  // namespace orvane
