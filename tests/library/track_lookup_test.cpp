// A batch lookup must give every name exactly what a lookup of its own gives: the same size, or
// the same error. The fixture holds what either path could get wrong: names in another case,
// files and folders that differ only in case, links inside and out of the library (relative,
// absolute, into a sibling named like it, dangling), a FIFO, a folder where a file is expected.
#include "library/track_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_error_code.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::Fifo;
using test::File;
using test::Folder;
using test::Link;

// A size, or the code of the error.
std::string Outcome(const std::function<std::uint64_t()>& lookup) {
  try {
    return "size " + std::to_string(lookup());
  } catch (const FileError& error) {
    return "error " + std::to_string(error.code());
  }
}

TEST(TrackLookupTest, GivesEveryNameWhatItsOwnLookupGives) {
  test::TempDir game;
  test::TempDir outside;
  outside.WriteFile("far.raw", "far away");
  test::BuildTree(game, {
                            File("Music/abc/abc_01.raw", "1"),
                            File("Music/abc/ABC_02.RAW", "22"),
                            File("Music/ABC/abc_03.raw", "333"),  // a second "abc", other case
                            File("Music/abc/abc_04.raw", "4444"),
                            File("Music/ABC/abc_04.raw", "different"),
                            File("Music/xyz/xyz_01.raw", "55555"),
                            File("Music/xyz/xyz_02.raw", "lower"),       // two files alike but
                            File("Music/xyz/XYZ_02.raw", "upper case"),  // for their case
                            Link("Music/lnk/lnk_01.raw", "../abc/abc_01.raw"),
                            Link("Music/lnk/lnk_02.raw", game.At("Music/abc/abc_01.raw")),
                            Link("Music/lnk/lnk_03.raw", outside.At("far.raw")),
                            Link("Music/lnk/lnk_04.raw", "../../Music.old/old.raw"),
                            File("Music.old/old.raw", "old"),
                            Link("Music/lnk/lnk_05.raw", "nowhere.raw"),
                            Link("Music/out", outside.path()),
                            Fifo("Music/fif/fif_01.raw"),
                            Folder("Music/dir/dir_01.raw"),
                            File("Music/\xc3\xa4"
                                 "bc/\xc3\xa4"
                                 "bc_01.raw",
                                 "umlaut"),
                            File("Music/\xe9\xff\xfe/\xe9\xff\xfe_01.raw", "stray"),
                        });
  const std::vector<std::string> names = {"abc_01",
                                          "ABC_01",
                                          "abc_02",
                                          "Abc_02",
                                          "abc_03",
                                          "abc_04",
                                          "ABC_04",
                                          "xyz_01",
                                          "XYZ_01",
                                          "xyz_02",
                                          "Xyz_02",
                                          "XYZ_02",
                                          "xyz_09",
                                          "zzz_01",
                                          "lnk_01",
                                          "lnk_02",
                                          "lnk_03",
                                          "lnk_04",
                                          "lnk_05",
                                          "out_01",
                                          "fif_01",
                                          "dir_01",
                                          "\xc3\x84"
                                          "bc_01",
                                          "\xe9\xff\xfe_01",
                                          "\xe9\xff\xfe_02",
                                          "a/b",
                                          std::string("a\0b", 3),
                                          "ab",
                                          "..",
                                          "."};
  const GameFolder folder(game.path());
  TrackLookup lookup(folder);
  for (int pass = 0; pass < 2; ++pass) {  // the second pass reads what the first one cached
    for (const std::string& name : names) {
      EXPECT_EQ(Outcome([&] { return lookup.TrackSize(name); }),
                Outcome([&] { return folder.TrackSize(name); }))
          << name;
    }
  }
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("lnk_01"); }), "size 1");
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("XYZ_01"); }), "size 5");
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("lnk_03"); }),
            "error " + std::to_string(file_code::kInvalidFilename));
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("lnk_04"); }),
            "error " + std::to_string(file_code::kInvalidFilename));
}

// A batch holds one descriptor of its own, the Music folder's, and gives it back when it ends:
// a thousand loads must not use up the process's descriptors.
TEST(TrackLookupTest, ABatchLeavesNoDescriptorOpen) {
  const auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  test::TempDir game;
  test::BuildTree(game, {File("Music/abc/abc_01.raw", "1")});
  const GameFolder folder(game.path());
  const auto before = openDescriptors();
  for (int batch = 0; batch < 20; ++batch) {
    TrackLookup lookup(folder);
    for (const char* name : {"abc_01", "ABC_01", "abc_02", "zzz_01"})
      Outcome([&] { return lookup.TrackSize(name); });
  }
  EXPECT_EQ(openDescriptors(), before);
}

TEST(TrackLookupTest, WithoutAMusicFolderEveryNameIsAnInvalidFilename) {
  test::TempDir game;
  TrackLookup lookup{GameFolder(game.path())};
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("abc_01"); }),
            "error " + std::to_string(file_code::kInvalidFilename));
}

}  // namespace
}  // namespace orvane
