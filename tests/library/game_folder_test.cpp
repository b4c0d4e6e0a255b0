/*
 * Exercises GameFolder against real folder trees in temporary directories, from finding the
 * library folder to locating a track and reading its size. The fixture creates its GameFolder
 * before a test body builds the tree, so results must come from the disk at call time, not from a
 * listing taken at construction. TrackPath stops at locating a file inside the library, while
 * TrackSize goes on to open it, so some entries fail only in the second. Failures are compared as
 * codes through CodeOf, where 0 means success.
 */
#include "library/game_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "platform/file_system.h"
#include "support/file_error_code.h"
#include "support/library_fixture.h"
#include "support/scoped_locale.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace orvane {
namespace {

using test::CodeOf;
using test::Fifo;
using test::File;
using test::Folder;
using test::Link;

using test::RealPath;

// Every lookup runs under each locale: names are UTF-8 whatever it says.
class GameFolderTest : public test::EachLocaleTest {
 protected:
  // Must stay declared before folder_: members are initialised in declaration order, and folder_
  // takes its path from game_.
  test::TempDir game_;
  test::TempDir outside_;
  GameFolder folder_{game_.path()};
};
// Without this the TEST_P bodies would have no parameters to run with; each runs once per locale.
INSTANTIATE_TEST_SUITE_P(Locales, GameFolderTest, test::EachLocale(), test::LocaleName);

TEST_P(GameFolderTest, FindsTracksWhateverTheCase) {
  // File lengths all differ, so a size alone shows which file was found. Literals are split before
  // "bc" because b and c are hex digits and would be swallowed by the \xa4 escape.
  test::BuildTree(
      game_, {
                 File("MUSIC/ABC/Abc_01.RAW", std::string(1000, 'a')),
                 File("MUSIC/ABC/abc_02.raw", std::string(2000, 'b')),
                 File("MUSIC/ab_/ab__01.raw", std::string(30, 'c')),
                 File("MUSIC/x/x.raw", "x"),
                 File("MUSIC/ABC/abc_\xe9\xff.raw", "bytes"),
                 File("MUSIC/\xe9\xff\xfe/\xe9\xff\xfe_01.raw", "more bytes"),
                 File("MUSIC/\xc3\xa4\xc3\xb6\xc3\xbc/\xc3\xa4\xc3\xb6\xc3\xbc_01.raw", "umlauts"),
                 File("MUSIC/\xc3\xa4"
                      "bc/\xc3\xa4"
                      "bc_01.raw",
                      "a-umlaut"),
             });
  // Expected paths carry the spelling on disk, not the one asked for: "ABC_01" yields Abc_01.RAW.
  // The group is not what precedes the first underscore, since ab__01 lives in ab_, and it is not
  // cut by bytes, since three bytes of an umlaut name would end inside its second character.
  const std::map<std::string, std::pair<std::string, std::uint64_t>> cases = {
      {"abc_01", {"MUSIC/ABC/Abc_01.RAW", 1000}},
      {"ABC_01", {"MUSIC/ABC/Abc_01.RAW", 1000}},
      {"abc_02", {"MUSIC/ABC/abc_02.raw", 2000}},
      {"ab__01", {"MUSIC/ab_/ab__01.raw", 30}},
      {"X", {"MUSIC/x/x.raw", 1}},
      {"abc_\xe9\xff", {"MUSIC/ABC/abc_\xe9\xff.raw", 5}},
      {"\xe9\xff\xfe_01", {"MUSIC/\xe9\xff\xfe/\xe9\xff\xfe_01.raw", 10}},
      {"\xc3\x84\xc3\x96\xc3\x9c_01",
       {"MUSIC/\xc3\xa4\xc3\xb6\xc3\xbc/\xc3\xa4\xc3\xb6\xc3\xbc_01.raw", 7}},
      {"\xc3\xa4"
       "bc_01",
       {"MUSIC/\xc3\xa4"
        "bc/\xc3\xa4"
        "bc_01.raw",
        8}},  // äbc_01 in äbc, not in "\xc3\xa4b"
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(folder_.TrackPath(name), RealPath(game_.At(expected.first))) << name;
    EXPECT_EQ(folder_.TrackSize(name), expected.second) << name;
  }
  EXPECT_EQ(folder_.MusicFolder(), game_.At("MUSIC"));
}

TEST_P(GameFolderTest, ReportsEachFailureWithItsCode) {
  // Music.old catches a containment check done by bare string prefix: ".../Music.old/old_01.raw"
  // begins with ".../Music" yet lies outside it, so the comparison has to end at a path separator.
  test::BuildTree(game_, {
                             File("Music/abc/abc_01.raw", "1234"),
                             Fifo("Music/abc/abc_05.raw"),
                             Folder("Music/abc/abc_06.raw"),
                             Link("Music/abc/abc_07.raw", outside_.WriteFile("out.raw", "out")),
                             Link("Music/abc/abc_08.raw", "../../secret.raw"),
                             File("secret.raw", "secret"),
                             Link("Music/out", outside_.MakeFolder("out")),
                             Link("Music/abc/abc_09.raw", "gone.raw"),
                             // A sibling folder whose name begins with the library's.
                             File("Music.old/old_01.raw", "old"),
                             Link("Music/abc/abc_10.raw", "../../Music.old/old_01.raw"),
                             Link("Music/old", "../Music.old"),
                         });
  // The target really exists, so out_01 is refused for where it lies and not for being absent.
  outside_.WriteFile("out/out_01.raw", "elsewhere");
  // Codes are those of TrackSize. The last name is given its length, 8, to keep the embedded NUL;
  // cut at that NUL it would read "abc_01", which exists and would succeed.
  const std::map<std::string, int> cases = {
      {"abc_01", 0},
      {"zzz_01", file_code::kInvalidFilename},  // no group folder "zzz"
      {"abc_02", file_code::kFileNotFound},
      {"abc_05", file_code::kNotAFile},         // a FIFO: refused at once, never waited on
      {"abc_06", file_code::kAccessDenied},     // a folder
      {"abc_07", file_code::kInvalidFilename},  // a link out of the library
      {"abc_08", file_code::kInvalidFilename},
      {"out_01", file_code::kInvalidFilename},  // a group folder linked from outside
      {"out_02", file_code::kInvalidFilename},  // and a file not there: told the same
      {"abc_09", file_code::kFileNotFound},     // a link to nothing
      {"abc_10", file_code::kInvalidFilename},  // a link into Music.old
      {"old_01", file_code::kInvalidFilename},  // a group folder linked to Music.old
      {"../abc_01", file_code::kInvalidFilename},
      {"abc/abc_01", file_code::kInvalidFilename},
      {"abc_01/", file_code::kInvalidFilename},
      {"/etc/passwd", file_code::kInvalidFilename},
      {"..", file_code::kInvalidFilename},
      {".", file_code::kInvalidFilename},
      {"", file_code::kInvalidFilename},
      {std::string("abc_01\0x", 8), file_code::kInvalidFilename},
  };
  for (const auto& [name, code] : cases) {
    // Locating does not open: what is there is refused only when it is opened.
    const bool refusedOnOpen = code == file_code::kAccessDenied || code == file_code::kNotAFile;
    // For abc_06, a folder, TrackPath is expected to give 0 while TrackSize gives kAccessDenied;
    // for abc_02 both give kFileNotFound.
    const int locateCode = refusedOnOpen ? 0 : code;
    EXPECT_EQ(CodeOf([&] { folder_.TrackPath(name); }), locateCode) << name;
    EXPECT_EQ(CodeOf([&] { folder_.TrackSize(name); }), code) << name;
  }
  EXPECT_EQ(FileErrorText(CodeOf([&] { folder_.TrackSize("zzz_01"); })), "Invalid filename");
  EXPECT_EQ(FileErrorText(CodeOf([&] { folder_.TrackSize("abc_02"); })), "File not found");
  EXPECT_EQ(FileErrorText(CodeOf([&] { folder_.TrackSize("abc_05"); })), "Not a regular file");
}

TEST_P(GameFolderTest, LinksInsideTheLibraryAreFollowed) {
  test::BuildTree(game_, {
                             File("Music/abc/abc_01.raw", "12"),
                             Link("Music/abc/abc_02.raw", "abc_01.raw"),
                             Link("Music/xyz", "abc"),  // group "xyz" is the folder "abc"
                             Link("Music/abc/xyz_03.raw", "../abc/abc_01.raw"),
                         });
  // xyz_03 passes through two links: Music/xyz leads to abc, and xyz_03.raw there leads to
  // abc_01.raw. The path returned is the final target, and its 2 bytes are the size.
  const std::string real = RealPath(game_.At("Music/abc/abc_01.raw"));
  EXPECT_EQ(folder_.TrackPath("abc_02"), real);
  EXPECT_EQ(folder_.TrackPath("xyz_03"), real);
  EXPECT_EQ(folder_.TrackSize("xyz_03"), 2u);
}

TEST_P(GameFolderTest, MusicFolderMayBeALink) {
  outside_.WriteFile("library/abc/abc_01.raw", "123");
  // The boundary for tracks is the resolved library folder, not the game folder, so a linked Music
  // is accepted even though a group linked to the outside is refused.
  test::BuildTree(game_, {Link("Music", outside_.At("library"))});
  EXPECT_EQ(folder_.TrackSize("abc_01"), 3u);
  EXPECT_EQ(folder_.TrackPath("abc_01"), RealPath(outside_.At("library/abc/abc_01.raw")));
}

TEST_P(GameFolderTest, NoMusicFolder) {
  // A plain file called music does not count as the library folder, and abc directly under the
  // game folder is no fallback.
  test::BuildTree(game_, {File("music", "a file"), File("abc/abc_01.raw", "x")});
  EXPECT_EQ(folder_.MusicFolder(), "");
  EXPECT_EQ(CodeOf([&] { folder_.TrackSize("abc_01"); }), file_code::kFolderNotFound);
  EXPECT_EQ(FileErrorText(CodeOf([&] { folder_.TrackSize("abc_01"); })), "Folder not found");
}

TEST_P(GameFolderTest, MusicFolderPrefersTheExactName) {
  test::BuildTree(game_, {Folder("music"), Folder("MUSIC"), Folder("Music")});
  EXPECT_EQ(folder_.MusicFolder(), game_.At("Music"));
  test::TempDir other;
  // With no exact "Music", the choice falls on MUSIC, which is also first of the three in byte
  // order and was created last.
  test::BuildTree(other, {Folder("music"), Folder("mUSIC"), Folder("MUSIC")});
  EXPECT_EQ(GameFolder(other.path()).MusicFolder(), other.At("MUSIC"));
}

TEST_P(GameFolderTest, TracksComeFromTheFolderTheScanLists) {
  // Two library folders that differ only in case: the one MusicFolder names is used for both.
  test::BuildTree(game_, {File("Music/abc/abc_01.raw", "1"), File("music/abc/abc_01.raw", "22")});
  // Size 1 means Music was used; 2 would mean the lookup had gone to music.
  EXPECT_EQ(folder_.TrackSize("abc_01"), 1u);
}

TEST_P(GameFolderTest, UnreadableTrackIsAccessDenied) {
  const std::string path = game_.WriteFile("Music/abc/abc_01.raw", "x");
  chmod(path.c_str(), 0);
  test::OpenPathToOthers(game_.At("Music/abc"));
  // Root ignores permission bits, so mode 0 only has an effect when the lookup runs unprivileged.
  EXPECT_EQ(test::RunUnprivileged([&] { return CodeOf([&] { folder_.TrackSize("abc_01"); }); }),
            file_code::kAccessDenied);
}

TEST_P(GameFolderTest, TrackSizeClosesItsFile) {
  test::BuildTree(game_, {File("Music/abc/abc_01.raw", "1234"), Fifo("Music/abc/abc_02.raw")});
  // Listing the folder needs a descriptor of its own, which is counted in both readings and so
  // cancels out.
  const auto open = [] { return test::ReaddirNames("/proc/self/fd").size(); };
  const std::size_t before = open();
  // Covers both the successful and the refused open; one descriptor left behind per round would
  // raise the count by 50.
  for (int i = 0; i < 50; ++i) {
    folder_.TrackSize("abc_01");
    CodeOf([&] { folder_.TrackSize("abc_02"); });
  }
  EXPECT_EQ(open(), before);
}

TEST(GameFolderAnchoring, LookupsStayWithTheStartFolder) {
  test::TempDir game;
  test::TempDir elsewhere;
  game.WriteFile("Music/abc/abc_01.raw", "1234");
  elsewhere.WriteFile("Music/abc/abc_01.raw", "12345678");
  // The current folder belongs to the whole process, so it is saved here and put back before the
  // results are compared.
  const std::string former = fs::CurrentFolder();
  ASSERT_EQ(chdir(game.path().c_str()), 0);
  const GameFolder folder(fs::CurrentFolder());
  // A file dialog moves the current folder; tracks are still found in the game folder.
  ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
  const std::uint64_t size = folder.TrackSize("abc_01");
  const std::string path = folder.TrackPath("abc_01");
  const std::string music = folder.MusicFolder();
  ASSERT_EQ(chdir(former.c_str()), 0);
  // The two trees hold the same track name with different lengths: 4 is the game folder's file, 8
  // would be the one in elsewhere.
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(path, RealPath(game.At("Music/abc/abc_01.raw")));
  // Both sides are resolved because the current folder may be reported with links already
  // followed, unlike the temporary folder's own path.
  EXPECT_EQ(RealPath(music), RealPath(game.At("Music")));
  EXPECT_EQ(RealPath(folder.path()), RealPath(game.path()));
}

}  // namespace
}  // namespace orvane
