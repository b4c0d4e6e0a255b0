/*
 * Checks how a play list turns into bytes and back, then how a list file is read and loaded into a
 * Playlist. Tables of cases drive FormatPlaylist and ParsePlaylist, and the parse table runs a
 * second time through PlaylistParser in small pieces, which must give the same names. Random input
 * then ties writer and reader together. The last tests use real files: a list file that cannot be
 * read throws FileError, while a listed track that cannot be sized comes back as a Failure and
 * stays in the list.
 */
#include "playlist/playlist_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::string_literals;
using Names = std::vector<TrackName>;

struct FormatCase {
  const char* label;
  Names names;
  std::string expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.label;
}

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, WritesEachNameAndCrLf) {
  EXPECT_EQ(FormatPlaylist(GetParam().names), GetParam().expected);
}

// Every name is followed by CR LF, the last one included, so two six-byte names make 16 bytes and
// an empty list makes none. In the last case the first name is not valid UTF-8 and the second is;
// both must come out byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTest,
    testing::Values(FormatCase{"EmptyListGivesEmptyFile", {}, ""},
                    FormatCase{"TwoNames", {"abc_01", "abc_02"}, "abc_01\r\nabc_02\r\n"},
                    FormatCase{"DuplicatesKept", {"abc_01", "abc_01"}, "abc_01\r\nabc_01\r\n"},
                    FormatCase{"NamesAreBytesAsTheyAre",
                               {"\xe9t\xe9_01", "\xc3\xa9t_01"},
                               "\xe9t\xe9_01\r\n\xc3\xa9t_01\r\n"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.label); });

struct ParseCase {
  const char* label;
  // Holds raw bytes. A case with a NUL inside needs the s suffix on its literal, since a plain
  // literal converted to std::string stops at the first NUL.
  std::string contents;
  Names expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.label;
}

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsTheNames) {
  EXPECT_EQ(ParsePlaylist(GetParam().contents), GetParam().expected);
}

// A file is read in pieces: wherever a piece ends (inside a line, between a CR and its LF,
// just before a Ctrl-Z), the names are the same.
TEST_P(ParseTest, ReadsTheSameNamesFedInPieces) {
  const std::string& contents = GetParam().contents;
  // Size 1 parts every CR from its LF. Size 64 takes most cases in one piece, but still cuts the
  // 69 bytes of EveryByteUpTo32IsTrimmed into 64 and 5.
  for (std::size_t pieceBytes : {1, 2, 3, 7, 64}) {
    Names names;
    const auto take = [&names](TrackName&& name) { names.push_back(std::move(name)); };
    PlaylistParser parser;
    // substr shortens the last piece to what is left. Empty contents never enter the loop, so
    // there Finish alone must cope with no input.
    for (std::size_t at = 0; at < contents.size(); at += pieceBytes)
      parser.Feed(std::string_view(contents).substr(at, pieceBytes), take);
    // A last line without a line end, such as abc_02 in NoFinalLineEnd, can only be handed over
    // here: until Finish, the parser cannot know that no more of the name will follow.
    parser.Finish(take);
    EXPECT_EQ(names, GetParam().expected) << "in pieces of " << pieceBytes;
    if (contents.size() > 4096) break;  // the long cases once, byte by byte
  }
}

// Gives 31 bytes: the 33 values from 0 to 32 without LF, which would end the line, and without 26
// (Ctrl-Z), which has cases of its own below.
std::string AllTrimmedBytes() {
  std::string bytes;
  for (int c = 0; c <= 32; ++c) {
    if (c != '\n' && c != 26) bytes += static_cast<char>(c);
  }
  return bytes;
}

const std::string kLongName = std::string(1 << 20, 'x') + "_01";

// Ctrl-Z ends the file only as the very first byte of a line. After a blank it is trimmed like
// one, and after a lone CR it is part of the name, because a lone CR is dropped and starts no new
// line. Literals are split after \x1a and \xa0 because a hex escape swallows every hex digit that
// follows: the a, b and c of abc_01 would become part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    testing::Values(
        ParseCase{"EmptyFile", "", {}},
        ParseCase{"CrLf", "abc_01\r\nabc_02\r\n", {"abc_01", "abc_02"}},
        ParseCase{
            "Indented", "  abc_01\r\n\t\tabc_02\r\n \t abc_03\r\n", {"abc_01", "abc_02", "abc_03"}},
        ParseCase{"TrailingBlanksAndTabs",
                  "abc_01  \r\nabc_02\t\r\nabc_03 \t \r\n",
                  {"abc_01", "abc_02", "abc_03"}},
        ParseCase{"BlankLinesSkipped",
                  "\r\n\r\nabc_01\r\n   \r\n\t\r\n\r\nabc_02\r\n\r\n",
                  {"abc_01", "abc_02"}},
        ParseCase{"OnlyBlanks", " \r\n\t\n \r \n", {}},
        ParseCase{"LfOnly", "abc_01\nabc_02\n", {"abc_01", "abc_02"}},
        ParseCase{"MixedLineEnds", "abc_01\nabc_02\r\nabc_03\n", {"abc_01", "abc_02", "abc_03"}},
        ParseCase{"LoneCrIsDroppedNotALineEnd", "abc_01\rabc_02\r\n", {"abc_01abc_02"}},
        ParseCase{"LoneCrInsideAName", "abc\r_01\r\n", {"abc_01"}},
        ParseCase{"CrCrLf", "abc_01\r\r\nabc_02\r\r\r\n", {"abc_01", "abc_02"}},
        ParseCase{"LoneCrAtTheEnd", "abc_01\r", {"abc_01"}},
        ParseCase{"NoFinalLineEnd", "abc_01\r\nabc_02", {"abc_01", "abc_02"}},
        ParseCase{"CtrlZAtStartOfFile",
                  "\x1a"
                  "abc_01\r\n",
                  {}},
        ParseCase{"CtrlZAtStartOfALineEndsTheFile",
                  "abc_01\r\n\x1a"
                  "abc_02\r\nabc_03\r\n",
                  {"abc_01"}},
        ParseCase{"CtrlZOnTheThirdLineEndsAfterTwo",
                  "abc_01\r\nabc_02\r\n\x1a"
                  "abc_03\r\nabc_04\r\n",
                  {"abc_01", "abc_02"}},
        ParseCase{"CtrlZAfterABlankLine", "abc_01\r\n\r\n\x1a\r\nabc_02\r\n", {"abc_01"}},
        ParseCase{"CtrlZAloneOnTheLastLine", "abc_01\n\x1a", {"abc_01"}},
        ParseCase{"CtrlZInsideALineIsOrdinary",
                  "ab\x1a"
                  "c_01\r\nabc_02\r\n",
                  {"ab\x1a"
                   "c_01",
                   "abc_02"}},
        ParseCase{"CtrlZAfterIndentIsTrimmedNotTheEnd",
                  " \x1a"
                  "abc_01\r\nabc_02\r\n",
                  {"abc_01", "abc_02"}},
        ParseCase{"CtrlZAfterALoneCrIsInsideTheLine",
                  "abc_01\r\x1a"
                  "abc_02\n",
                  {"abc_01\x1a"
                   "abc_02"}},
        ParseCase{"NulBytesTrimmedAtEndsKeptInside",
                  "\0abc_01\0\r\nab\0c_02\r\n"s,
                  {"abc_01", "ab\0c_02"s}},
        ParseCase{"EveryByteUpTo32IsTrimmed",
                  AllTrimmedBytes() + "abc_01" + AllTrimmedBytes() + "\n",
                  {"abc_01"}},
        ParseCase{"Byte33AndHighBytesAreKept",
                  "!abc_01!\r\n\xa0"
                  "abc_02\xff\r\n",
                  {"!abc_01!",
                   "\xa0"
                   "abc_02\xff"}},
        ParseCase{"NamesNotValidText",
                  "\xff\xfe_01\r\n\xc3(_02\r\n\xe9t\xe9_01\r\n",
                  {"\xff\xfe_01", "\xc3(_02", "\xe9t\xe9_01"}},
        ParseCase{"InnerBlanksKept", "abc 01\r\n", {"abc 01"}},
        ParseCase{"OneMebibyteLine",
                  "abc_01\r\n  " + kLongName + "\t\r\nabc_02",
                  {"abc_01", kLongName, "abc_02"}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.label); });

// Random bytes, heavy in line ends, blanks and Ctrl-Z: whatever the reader returns is a list the
// writer and reader reproduce exactly, and no name carries a line end or an untrimmed edge.
TEST(ParsePropertyTest, AnyInputGivesCleanNamesThatRoundTrip) {
  // The fixed seed gives the same 2000 inputs on every run, so a failing round can be repeated.
  std::mt19937 random(20260101);
  // The s suffix keeps the NUL and what follows it, ten bytes in all; without it the alphabet
  // would end after the tab.
  const std::string alphabet = "\r\n\x1a \t\0ab_\xff"s;
  for (int round = 0; round < 2000; ++round) {
    std::string contents(random() % 64, '\0');
    for (char& c : contents) {
      c = random() % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
    }
    const Names names = ParsePlaylist(contents);
    for (const TrackName& name : names) {
      // Must come before the next two checks, as front and back are undefined on an empty string.
      ASSERT_FALSE(name.empty());
      // Compared as unsigned: where char is signed, a byte such as 0xff would be negative and
      // fail, though it is a valid edge of a name.
      ASSERT_GT(static_cast<unsigned char>(name.front()), 32);
      ASSERT_GT(static_cast<unsigned char>(name.back()), 32);
      ASSERT_EQ(name.find_first_of("\r\n"), std::string::npos);
    }
    // This holds only because edges are trimmed: a name that began with Ctrl-Z would be written at
    // the start of a line and end the file when read back.
    ASSERT_EQ(ParsePlaylist(FormatPlaylist(names)), names);
  }
}

TEST(ReadPlaylistFileTest, ReadsWhatWasWritten) {
  test::TempDir temp;
  const Names names = {"abc_01", "ABC_02", "x", "\xe9t\xe9_01"};
  WritePlaylistFile(temp.At("list.txt"), names);
  EXPECT_EQ(ReadPlaylistFile(temp.At("list.txt")), names);
}

// Passes only if a FileError is thrown with this code and with the text FileErrorText gives for
// it. Any other exception type leaves the function and fails the test.
void ExpectReadFails(const std::string& path, int code) {
  try {
    ReadPlaylistFile(path);
    ADD_FAILURE() << path << " was read";
  } catch (const FileError& error) {
    EXPECT_EQ(error.code(), code);
    EXPECT_STREQ(error.what(), FileErrorText(code).c_str());
  }
}

// Longer than the pieces a file is read in, with lines across their ends.
TEST(ReadPlaylistFileTest, ReadsAFileOfManyPieces) {
  test::TempDir temp;
  std::string contents;
  // Line i carries i % 5000 extra bytes, so lines grow steadily and their ends fall at ever
  // different offsets; about 2500 lines reach 3 MiB. Every third line ends in LF alone.
  for (int i = 0; contents.size() < (3u << 20); ++i)
    contents += "  abc_" + std::to_string(i) +
                std::string(static_cast<std::size_t>(i % 5000), 'x') + (i % 3 == 0 ? "\n" : "\r\n");
  // One name of 2 MiB, then a line starting with Ctrl-Z, so abc_after must not be read and the
  // long name is the last.
  contents += std::string(1 << 21, 'y') + "\r\n\x1a" + "abc_after";
  temp.WriteFile("list.txt", contents);
  const Names names = ReadPlaylistFile(temp.At("list.txt"));
  EXPECT_EQ(names, ParsePlaylist(contents));
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), std::string(1 << 21, 'y'));
}

TEST(ReadPlaylistFileTest, MissingFileIsFileNotFound) {
  test::TempDir temp;
  ExpectReadFails(temp.At("none.txt"), file_code::kFileNotFound);
}

// Opening either path fails with ENOENT, whether the file or its folder is missing, so the reader
// has to tell the two apart by more than that error.
TEST(ReadPlaylistFileTest, MissingFolderIsAFolderNotFound) {
  test::TempDir temp;
  ExpectReadFails(temp.At("none/list.txt"), file_code::kFolderNotFound);
}

// No process ever opens the other end, so a plain blocking open for reading would hang here
// instead of failing.
TEST(ReadPlaylistFileTest, FifoFailsAtOnceWithoutBlocking) {
  test::TempDir temp;
  test::MakeFifo(temp.At("list.txt"));
  ExpectReadFails(temp.At("list.txt"), file_code::kNotAFile);
}

TEST(ReadPlaylistFileTest, FolderIsAccessDenied) {
  test::TempDir temp;
  ExpectReadFails(temp.MakeFolder("list.txt"), file_code::kAccessDenied);
}

// Load list: the file is read before the list is touched, then replaces the list.
class LoadPlaylistFileTest : public testing::Test {
 protected:
  // The list starts with abc_03 and 300 bytes, so a load that appended instead of replacing, or a
  // failed load that cleared the list, shows in the names.
  void SetUp() override {
    fixture.AddFile("abc", "abc_01.raw", 100);
    fixture.AddFile("abc", "abc_02.raw", 200);
    fixture.AddFile("abc", "abc_03.raw", 300);
    AddPlaylistItem(list, fixture.game(), "abc_03");
  }

  // Checks names and total against what SetUp left, so it is only valid while the test has not
  // changed the list itself.
  void ExpectLoadFailsLeavingListAlone(const std::string& path, int code) {
    try {
      LoadPlaylistFile(list, fixture.game(), path);
      ADD_FAILURE() << path << " was loaded";
    } catch (const FileError& error) {
      EXPECT_EQ(error.code(), code);
    }
    EXPECT_EQ(list.names, Names{"abc_03"});
    EXPECT_EQ(list.TotalBytes, 300u);
  }

  test::GameFixture fixture;
  Playlist list;
};

// A track listed twice counts twice: 200 + 100 + 200 + 300 = 800. If the abc_03 from SetUp were
// kept, the total would be 1100.
TEST_F(LoadPlaylistFileTest, SaveThenLoadGivesTheSameListAndTotal) {
  Playlist saved;
  AddAllPlaylistItems(saved, fixture.game(), {"abc_02", "abc_01", "abc_02", "abc_03"});
  const std::string path = fixture.temp().At("list.txt");
  WritePlaylistFile(path, saved.names);

  const std::vector<Failure> failures = LoadPlaylistFile(list, fixture.game(), path);
  EXPECT_EQ(failures.size(), 0u);
  EXPECT_EQ(list.names, saved.names);
  EXPECT_EQ(list.TotalBytes, saved.TotalBytes);
  EXPECT_EQ(list.TotalBytes, 800u);
}

TEST_F(LoadPlaylistFileTest, MissingListFileLeavesTheListAlone) {
  ExpectLoadFailsLeavingListAlone(fixture.temp().At("none.txt"), file_code::kFileNotFound);
}

TEST_F(LoadPlaylistFileTest, FifoListFileLeavesTheListAlone) {
  const std::string path = fixture.temp().At("fifo.txt");
  test::MakeFifo(path);
  ExpectLoadFailsLeavingListAlone(path, file_code::kNotAFile);
}

// Entries that fail keep their place among the names but add nothing to the total: 100 + 200 =
// 300. Failures come in list order, so abc_09 is first and ../abc_02, a name leading out of its
// folder, is the second.
TEST_F(LoadPlaylistFileTest, MissingTrackInTheMiddleKeepsTheRest) {
  const std::string path =
      fixture.temp().WriteFile("list.txt", "abc_01\r\nabc_09\r\n../abc_02\r\nabc_02\r\n");
  const std::vector<Failure> failures = LoadPlaylistFile(list, fixture.game(), path);
  EXPECT_EQ(list.names, (Names{"abc_01", "abc_09", "../abc_02", "abc_02"}));
  EXPECT_EQ(list.TotalBytes, 300u);
  EXPECT_EQ(failures.size(), 2u);
  ASSERT_FALSE(failures.empty());
  EXPECT_EQ(failures.front().code, file_code::kFileNotFound);
  EXPECT_EQ(failures.front().name, "abc_09");

  // Saving the loaded list keeps every entry, the failed ones included.
  WritePlaylistFile(path, list.names);
  EXPECT_EQ(ReadPlaylistFile(path), list.names);
}

// Unlike a FIFO given as the list file, which makes the whole load throw, a FIFO found as a track
// is one Failure: its name stays, and only the 100 bytes of abc_01 count.
TEST_F(LoadPlaylistFileTest, FifoNamedAsATrackFailsWithoutBlocking) {
  fixture.AddFifo("abc", "abc_04.raw");
  const std::string path = fixture.temp().WriteFile("list.txt", "abc_04\nabc_01\n");
  const std::vector<Failure> failures = LoadPlaylistFile(list, fixture.game(), path);
  EXPECT_EQ(list.names, (Names{"abc_04", "abc_01"}));
  EXPECT_EQ(list.TotalBytes, 100u);
  EXPECT_EQ(failures.size(), 1u);
  ASSERT_FALSE(failures.empty());
  EXPECT_EQ(failures.front().code, file_code::kNotAFile);
}

// An empty file is a valid list, not an error: it replaces the former entry and takes the total
// from 300 to 0.
TEST_F(LoadPlaylistFileTest, EmptyFileGivesEmptyList) {
  const std::string path = fixture.temp().WriteFile("list.txt", "");
  EXPECT_TRUE(LoadPlaylistFile(list, fixture.game(), path).empty());
  EXPECT_TRUE(list.names.empty());
  EXPECT_EQ(list.TotalBytes, 0u);
}

}  // namespace
}  // namespace orvane
