/*
 * Checks how tracks get into a Playlist: singly through AddPlaylistItem, by group through
 * AddGroup, or as a given list through AddAllPlaylistItems. Tests that add tracks first put files
 * of known size into a GameFixture, then add through fixture.game() and compare the names and
 * TotalBytes of the list. AddPlaylistItem reports a failure by throwing FileError, while the other
 * two return a Failure for each track that failed and go on. In both styles the failed name stays
 * listed and contributes no bytes, so names and total must be checked together.
 * RegularTracksInOrder, which chooses and sorts a group's tracks, is also tested alone on plain
 * names, without files.
 */
#include "playlist/playlist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "library/library_scan.h"
#include "support/scoped_locale.h"

namespace orvane {
namespace {

using test::GameFixture;

// A file to create before the steps run. The folder is relative to the Music folder and may be
// nested or "..", which puts the file outside it.
struct FixtureFile {
  std::string folder;
  std::string fileName;
  std::size_t bytes;
};

// One Add as the window runs it: a track node adds its own text, a group node its children's
// regular tracks.
struct AddStep {
  // Decides which function the step calls; children are read for kGroup only.
  enum Kind { kTrack, kGroup } kind;
  std::string text;                   // the node's text
  std::vector<TrackName> children{};  // a group's children, in tree order
  // For a group step every returned failure must carry this one code, so a single step cannot
  // expect two different codes.
  int expectedError = 0;              // 0: the step succeeds
};

// The steps run in order on one list, and the expected names and total describe that list after
// the last step. Names are compared exactly, in order and in letter case.
struct AddCase {
  const char* label;
  std::vector<FixtureFile> files;
  std::vector<AddStep> steps;
  std::vector<TrackName> expectedNames;
  std::uint64_t expectedTotal;
};

// The sizes show in the total which files were counted: the three regular tracks give 100 + 200 +
// 300 = 600, and counting the transition abc_01to02 as well would give 650.
const std::vector<FixtureFile> kAbcGroup = {
    {"abc", "abc_02.raw", 200},
    {"abc", "ABC_01.raw", 100},
    {"abc", "abc_01to02.raw", 50},
    {"abc", "abc_03.raw", 300},
};
// Deliberately unsorted, so the sorted result that the group cases expect cannot come from keeping
// the tree order.
const std::vector<TrackName> kAbcChildren = {"abc_02", "ABC_01", "abc_01to02", "abc_03"};

// Takes the vector by value, so the extra file goes into a copy and the shared kAbcGroup stays as
// it is for the other cases.
std::vector<FixtureFile> With(std::vector<FixtureFile> files, const FixtureFile& extra) {
  files.push_back(extra);
  return files;
}

// Names the case in test output instead of dumping its bytes.
void PrintTo(const AddCase& c, std::ostream* os) {
  *os << c.label;
}

class AddTest : public testing::TestWithParam<AddCase> {};

// An error is caught inside the loop, step by step, so the steps after a failed one still run on
// the same list. That is how a case shows that a failure does not spoil later adds.
TEST_P(AddTest, ListsNamesAndCountsBytes) {
  const AddCase& c = GetParam();
  GameFixture fixture;
  for (const FixtureFile& file : c.files) fixture.AddFile(file.folder, file.fileName, file.bytes);

  Playlist list;
  for (const AddStep& step : c.steps) {
    SCOPED_TRACE(step.text);
    try {
      if (step.kind == AddStep::kTrack) {
        AddPlaylistItem(list, fixture.game(), step.text);
        // Reached only when the add returned without throwing, so this catches a step that should
        // have failed and did not.
        EXPECT_EQ(step.expectedError, 0) << "the step was expected to fail";
      } else {
        const std::vector<Failure> failures =
            AddGroup(list, fixture.game(), step.text, step.children);
        // A group's failures come back as a value, not as an exception: there must be some exactly
        // when the step expects an error.
        EXPECT_EQ(failures.empty(), step.expectedError == 0);
        for (const Failure& failure : failures) EXPECT_EQ(failure.code, step.expectedError);
      }
    } catch (const FileError& error) {
      // A step expected to succeed has code 0 here, so an unexpected FileError is reported as a
      // mismatch and does not end the test.
      EXPECT_EQ(error.code(), step.expectedError);
      EXPECT_STREQ(error.what(), FileErrorText(step.expectedError).c_str());
    }
  }
  EXPECT_EQ(list.names, c.expectedNames);
  EXPECT_EQ(list.TotalBytes, c.expectedTotal);
}

// In MissingFileIsListedTotalUnchanged, abc_04 is listed but adds nothing: 300 + 0 + 200 = 500. A
// missing file in an existing group folder is kFileNotFound, while a missing group folder, as for
// zzz_01, is kInvalidFilename. The name holding a NUL is built with its length, 8, because a plain
// literal would be cut to "abc_01", which exists. Labels become part of the test names, so they
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddTest,
    testing::Values(
        AddCase{"GroupAddsRegularTracksSortedIgnoringCase",
                kAbcGroup,
                {{AddStep::kGroup, "abc", kAbcChildren}},
                {"ABC_01", "abc_02", "abc_03"},
                600},
        AddCase{"TrackNodeAddsItselfEvenATransition",
                kAbcGroup,
                {{AddStep::kTrack, "abc_01to02"}},
                {"abc_01to02"},
                50},
        AddCase{"TrackFoundWhateverTheCaseOfItsName",
                kAbcGroup,
                {{AddStep::kTrack, "Abc_01"}},
                {"Abc_01"},
                100},
        AddCase{"DuplicatesAreListedAndCountedTwice",
                kAbcGroup,
                {{AddStep::kTrack, "abc_02"}, {AddStep::kTrack, "abc_02"}},
                {"abc_02", "abc_02"},
                400},
        AddCase{"GroupAddedTwiceListsEverythingTwice",
                kAbcGroup,
                {{AddStep::kGroup, "abc", kAbcChildren}, {AddStep::kGroup, "abc", kAbcChildren}},
                {"ABC_01", "abc_02", "abc_03", "ABC_01", "abc_02", "abc_03"},
                1200},
        AddCase{"GroupWithoutRegularTracksChangesNothing",
                With(kAbcGroup, {"abcd", "abcd_1.raw", 10}),
                {{AddStep::kTrack, "abc_03"},
                 {AddStep::kGroup, "abcd", {"abcd_1", "abcd01", "abc_01to02"}}},
                {"abc_03"},
                300},
        AddCase{"MissingFileIsListedTotalUnchanged",
                kAbcGroup,
                {{AddStep::kTrack, "abc_03"},
                 {AddStep::kTrack, "abc_04", {}, file_code::kFileNotFound},
                 {AddStep::kTrack, "abc_02"}},
                {"abc_03", "abc_04", "abc_02"},
                500},
        AddCase{"MissingGroupFolderIsInvalidFilename",
                kAbcGroup,
                {{AddStep::kTrack, "zzz_01", {}, file_code::kInvalidFilename}},
                {"zzz_01"},
                0},
        AddCase{
            "FailureInAGroupLeavesTheRestOfItAdded",
            {{"abc", "abc_01.raw", 100}, {"abc", "abc_03.raw", 300}},
            {{AddStep::kGroup, "abc", {"abc_03", "abc_02", "abc_01"}, file_code::kFileNotFound}},
            {"abc_01", "abc_02", "abc_03"},
            400},
        AddCase{"FolderNamedLikeATrackIsAccessDenied",
                With(kAbcGroup, {"abc/abc_09.raw", "inside.raw", 7}),
                {{AddStep::kTrack, "abc_09", {}, file_code::kAccessDenied}},
                {"abc_09"},
                0},
        AddCase{
            "NamesThatLeaveTheMusicFolderAreInvalid",
            With(kAbcGroup, {"..", "abc_01.raw", 5}),
            {{AddStep::kTrack, "../abc_01", {}, file_code::kInvalidFilename},
             {AddStep::kTrack, "..", {}, file_code::kInvalidFilename},
             {AddStep::kTrack, "abc/abc_01", {}, file_code::kInvalidFilename},
             {AddStep::kTrack, "abc_01/../../abc_01", {}, file_code::kInvalidFilename},
             {AddStep::kTrack, std::string("abc_01\0x", 8), {}, file_code::kInvalidFilename}},
            {"../abc_01", "..", "abc/abc_01", "abc_01/../../abc_01", std::string("abc_01\0x", 8)},
            0}),
    [](const testing::TestParamInfo<AddCase>& info) { return std::string(info.param.label); });

// The linked file really exists, so the error must come from where the link leads and not from a
// missing track.
TEST(AddFailureTest, LinkOutOfTheMusicFolderIsInvalidFilename) {
  GameFixture fixture;
  fixture.temp().WriteFile("outside/out_01.raw", test::Bytes(10));
  std::filesystem::create_directory_symlink(fixture.temp().At("outside"),
                                            fixture.temp().At("Music/out"));
  Playlist list;
  try {
    AddPlaylistItem(list, fixture.game(), "out_01");
    FAIL() << "a track outside the Music folder was opened";
  } catch (const FileError& error) {
    EXPECT_EQ(error.code(), file_code::kInvalidFilename);
  }
  EXPECT_EQ(list.names, (std::vector<TrackName>{"out_01"}));
  EXPECT_EQ(list.TotalBytes, 0u);
}

// A group goes on past each track that cannot be opened: gone since the scan, a FIFO (which
// must fail at once, not block), a folder named like a track. Each stays listed, adds nothing
// to the total, and is named once among the failures, in list order.
struct GroupGapCase {
  const char* label;
  // The same kind of gap is also made in abc_04's place, so each case expects two failures with
  // the same code.
  const char* gap;  // abc_02's place: "gone", "fifo", "folder"
  int code;
};

class AddGroupGapTest : public testing::TestWithParam<GroupGapCase> {};

// The gaps lie between tracks that can be opened, so stopping at the first failure would lose
// abc_03 and abc_05. Those that open give 100 + 300 + 500 = 900.
TEST_P(AddGroupGapTest, GoesOnAndNamesEachFailureOnce) {
  const GroupGapCase& c = GetParam();
  GameFixture fixture;
  fixture.AddFile("abc", "ABC_01.raw", 100);
  fixture.AddFile("abc", "abc_03.raw", 300);
  fixture.AddFile("abc", "abc_05.raw", 500);
  // Held as a string so that == below compares the text and not two pointers.
  const std::string gap = c.gap;
  if (gap == "fifo") {
    fixture.AddFifo("abc", "abc_02.raw");
    fixture.AddFifo("abc", "abc_04.raw");
  } else if (gap == "folder") {
    fixture.temp().MakeFolder("Music/abc/abc_02.raw");
    fixture.temp().MakeFolder("Music/abc/abc_04.raw");
  }  // "gone": neither file is there, as when they were deleted after the scan
  Playlist list;
  // The children are passed in reverse, so finding abc_02 before abc_04 among the failures shows
  // that they follow the sorted list and not the tree.
  const std::vector<Failure> failures =
      AddGroup(list, fixture.game(), "abc", {"abc_05", "abc_04", "abc_03", "abc_02", "ABC_01"});
  EXPECT_EQ(list.names, (std::vector<TrackName>{"ABC_01", "abc_02", "abc_03", "abc_04", "abc_05"}));
  EXPECT_EQ(list.TotalBytes, 900u);
  EXPECT_EQ(failures,
            (std::vector<Failure>{FileFailure("abc_02", c.code), FileFailure("abc_04", c.code)}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddGroupGapTest,
    testing::Values(GroupGapCase{"Gone", "gone", file_code::kFileNotFound},
                    GroupGapCase{"Fifo", "fifo", file_code::kNotAFile},
                    GroupGapCase{"Folder", "folder", file_code::kAccessDenied}),
    [](const testing::TestParamInfo<GroupGapCase>& info) { return std::string(info.param.label); });

// Each size fits in 32 bits but their sum does not: 6442450945 bytes would wrap to 2147483649 in a
// 32-bit total.
TEST(TotalBytesTest, DoesNotWrapBeyondFourGibibytes) {
  GameFixture fixture;
  // The shift is done in 64 bits because 3 << 30 is too large for a 32-bit int.
  const std::uint64_t kThreeGiB = std::uint64_t{3} << 30;
  fixture.AddSparseFile("big", "big_01.raw", kThreeGiB);
  fixture.AddSparseFile("big", "big_02.raw", kThreeGiB + 1);
  Playlist list;
  AddGroup(list, fixture.game(), "big", {"big_02", "big_01"});
  EXPECT_EQ(list.TotalBytes, 2 * kThreeGiB + 1);
}

TEST(TotalBytesTest, OneTrackBeyondFourGibibytesCountsWhole) {
  // A size cut to 32 bits would count this track as 8 bytes.
  GameFixture fixture;
  const std::uint64_t kSize = (std::uint64_t{4} << 30) + 8;
  fixture.AddSparseFile("big", "big_01.raw", kSize);
  Playlist list;
  AddPlaylistItem(list, fixture.game(), "big_01");
  EXPECT_EQ(list.TotalBytes, kSize);
  AddPlaylistItem(list, fixture.game(), "big_01");
  // The second add starts from a total already past 32 bits, so the running sum is checked as well
  // as the single size.
  EXPECT_EQ(list.TotalBytes, 2 * kSize);
}

// A group whose name is not ASCII, under each locale: its regular tracks are the same and are
// found in its own folder (the first three characters, not bytes, of each name).
class NonAsciiGroupTest : public test::EachLocaleTest {};
// Runs every TEST_P of this class once under each locale.
INSTANTIATE_TEST_SUITE_P(Locales, NonAsciiGroupTest, test::EachLocale(), test::LocaleName);

TEST_P(NonAsciiGroupTest, AddsItsRegularTracksFromItsFolder) {
  // The literal is split because b and c are hex digits and would be read as part of the \xa4
  // escape. The name is three characters but four bytes, so taking three bytes as the folder would
  // give "äb" and find nothing.
  const std::string group =
      "\xc3\xa4"
      "bc";  // äbc
  GameFixture fixture;
  fixture.AddFile(group, group + "_02.raw", 20);
  fixture.AddFile(group, group + "_01.raw", 10);
  fixture.AddFile(group, group + "_01to02.raw", 5);
  fixture.AddFile(group,
                  "\xc3\x84"
                  "BC_03.raw",
                  30);  // ÄBC_03, found in äbc whatever the case
  Playlist list;
  AddGroup(list, fixture.game(), group,
           {group + "_02", group + "_01to02", group + "_01",
            "\xc3\x84"
            "BC_03"});
  EXPECT_EQ(list.names, (std::vector<TrackName>{group + "_01", group + "_02",
                                                "\xc3\x84"
                                                "BC_03"}));
  // 20 + 10 + 30: the transition's 5 bytes are left out, and the track spelled with a capital Ä is
  // counted.
  EXPECT_EQ(list.TotalBytes, 60u);
}

// Bytes that are not UTF-8 all read as the same unknown character: a group holding names that
// differ only in such a byte adds them in the order of those bytes, under every locale, also
// where the names differ in case too (which alone would put "ABC" before "abc").
TEST_P(NonAsciiGroupTest, NamesDifferingInBytesThatAreNotTextGoInByteOrder) {
  // Given in the order ff, e9, f0, 81, so neither keeping this order nor reversing it yields the
  // expected 81, e9, f0, ff. The literals are split because the digit 1 would otherwise join the
  // escape.
  const std::vector<TrackName> tree = {
      "abc_\xff"
      "1",
      "abc_\xe9"
      "1",
      "ABC_\xf0"
      "1",
      "abc_\x81"
      "1"};
  GameFixture fixture;
  for (const TrackName& name : tree) fixture.AddFile("abc", name + ".raw", 10);
  Playlist list;
  AddGroup(list, fixture.game(), "abc", tree);
  EXPECT_EQ(list.names, (std::vector<TrackName>{"abc_\x81"
                                                "1",
                                                "abc_\xe9"
                                                "1",
                                                "ABC_\xf0"
                                                "1",
                                                "abc_\xff"
                                                "1"}));
  EXPECT_EQ(list.TotalBytes, 40u);
}

TEST(ClearTest, EmptyListStaysEmpty) {
  Playlist list;
  list.Clear();
  EXPECT_TRUE(list.names.empty());
  EXPECT_EQ(list.TotalBytes, 0u);
}

TEST(ClearTest, FullListBecomesEmptyAndCountsAfreshAfterwards) {
  GameFixture fixture;
  for (const FixtureFile& file : kAbcGroup) fixture.AddFile(file.folder, file.fileName, file.bytes);
  Playlist list;
  AddGroup(list, fixture.game(), "abc", kAbcChildren);
  // Stops the test if the list was not filled, since clearing an empty list would prove nothing
  // here.
  ASSERT_EQ(list.TotalBytes, 600u);
  list.Clear();
  EXPECT_TRUE(list.names.empty());
  EXPECT_EQ(list.TotalBytes, 0u);
  AddPlaylistItem(list, fixture.game(), "abc_03");
  EXPECT_EQ(list.names, (std::vector<TrackName>{"abc_03"}));
  // 300 and not 900: the total from before Clear must not carry over.
  EXPECT_EQ(list.TotalBytes, 300u);
}

TEST(RegularTracksInOrderTest, OrderDoesNotDependOnTreeOrder) {
  // Names equal ignoring case are ordered by their bytes, so every tree order gives one result.
  const std::vector<TrackName> forward = {"abc_02", "ABC_01", "abc_01", "Abc_01", "abc_10"};
  std::vector<TrackName> backward(forward.rbegin(), forward.rend());
  // Among the three names equal ignoring case, capitals have the smaller byte values: "ABC_01"
  // comes before "Abc_01" because B sorts before b, and "abc_01" is last because a sorts after A.
  const std::vector<TrackName> expected = {"ABC_01", "Abc_01", "abc_01", "abc_02", "abc_10"};
  EXPECT_EQ(RegularTracksInOrder("abc", forward), expected);
  EXPECT_EQ(RegularTracksInOrder("abc", backward), expected);
}

// The names kept in these tests are six characters long with an underscore in fourth place.
// "abc_1" is too short, "abc-01" lacks the underscore, "xyz_01" belongs to another group, and the
// names with a second number are too long.
TEST(RegularTracksInOrderTest, LeavesOutEverythingButRegularTracks) {
  EXPECT_EQ(RegularTracksInOrder("abc", {"abc_1", "abc-01", "abc_01_02", "xyz_01", "abc_01to02"}),
            std::vector<TrackName>{});
  // With a two-letter group the underscore must still be the fourth character, so "ab__01" is kept
  // and "ab_01" is not.
  EXPECT_EQ(RegularTracksInOrder("ab", {"ab__01", "ab_01"}), std::vector<TrackName>{"ab__01"});
}

// Unlike AddGroup, this keeps the order it is given, so ABC_01 stays last. The two failures have
// different causes: zzz_01 has no group folder, and abc_07 is missing from a folder that exists.
// The rest add 200 + 300 + 100 = 600.
TEST(AddAllPlaylistItemsTest, MissingTracksInTheMiddleDoNotTruncateTheList) {
  GameFixture fixture;
  for (const FixtureFile& file : kAbcGroup) fixture.AddFile(file.folder, file.fileName, file.bytes);
  Playlist list;
  const std::vector<Failure> failures =
      AddAllPlaylistItems(list, fixture.game(), {"abc_02", "zzz_01", "abc_03", "abc_07", "ABC_01"});
  EXPECT_EQ(list.names, (std::vector<TrackName>{"abc_02", "zzz_01", "abc_03", "abc_07", "ABC_01"}));
  EXPECT_EQ(list.TotalBytes, 600u);
  EXPECT_EQ(failures.size(), 2u);
  // An ASSERT, because calling front() on an empty vector below would be undefined behaviour.
  ASSERT_FALSE(failures.empty());
  EXPECT_EQ(failures.front().code, file_code::kInvalidFilename);
  EXPECT_EQ(failures.front().name, "zzz_01");
}

// A repeated name is no failure: abc_03 is counted twice, 300 + 300 = 600.
TEST(AddAllPlaylistItemsTest, NoFailuresReportsNone) {
  GameFixture fixture;
  for (const FixtureFile& file : kAbcGroup) fixture.AddFile(file.folder, file.fileName, file.bytes);
  Playlist list;
  const std::vector<Failure> failures =
      AddAllPlaylistItems(list, fixture.game(), {"abc_03", "abc_03"});
  EXPECT_EQ(failures.size(), 0u);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(list.TotalBytes, 600u);
}

}  // namespace
}  // namespace orvane
