#include "library/library_scan.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/file_system.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace orvane {
namespace {

using test::Fifo;
using test::File;
using test::FixtureEntry;
using test::Folder;
using test::Link;

// What a layout must scan to. The scan keeps the order the file layer enumerates in, so the
// expected order is taken from fs::ListFolder on the folders themselves (its order is tested on
// its own): `groups` maps each group folder that must be listed to its files that must be
// listed, with the track name each gives.
struct ScanCase {
  // Printed with a failure to tell which layout broke.
  const char* what;
  const char* root;  // the library folder as named on disk
  std::vector<FixtureEntry> layout;
  // Inner keys are file names on disk and values are track names, as in abc_02.RAW giving abc_02.
  // A group with an empty map must be listed without tracks; a folder missing from the outer map
  // must not be listed at all.
  std::map<std::string, std::map<std::string, std::string>> groups;
};

// The names in `folder` as the file layer enumerates them.
std::vector<std::string> ListedNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::DirEntry& entry : fs::ListFolder(folder)) names.push_back(entry.name);
  return names;
}

// The library the scan must produce for `c`, in the file layer's order.
Library Expected(const test::TempDir& game, const ScanCase& c) {
  Library library;
  const std::string root = game.At(c.root);
  for (const std::string& name : ListedNames(root)) {
    const auto group = c.groups.find(name);
    if (group == c.groups.end()) continue;
    LibraryGroup expected{name, {}};
    for (const std::string& file : ListedNames(root + "/" + name)) {
      const auto track = group->second.find(file);
      if (track != group->second.end()) expected.tracks.push_back(track->second);
    }
    // A file the case expects but the layout never creates would drop out of the expectation
    // unnoticed. Comparing the counts turns such a slip into a failure of the fixture; the check
    // after the loop does the same for groups.
    EXPECT_EQ(expected.tracks.size(), group->second.size()) << c.what << ": fixture of " << name;
    library.groups.push_back(expected);
  }
  EXPECT_EQ(library.groups.size(), c.groups.size()) << c.what << ": fixture";
  return library;
}

// One line per node, tracks indented, so a failure shows the whole tree.
std::vector<std::string> Nodes(const Library& library) {
  std::vector<std::string> nodes;
  for (const LibraryGroup& group : library.groups) {
    nodes.push_back(group.name);
    for (const TrackName& track : group.tracks) nodes.push_back("  " + track);
  }
  return nodes;
}

// The layouts pin these rules. A scan goes two levels deep, so sub/abc_09.raw is not found. The
// .raw ending counts in any case and is removed once: abc_01.raw.raw becomes abc_01.raw, while a
// bare .raw gives no track. Links are judged by their target, so y.raw leading to a folder is no
// track, but abc_07.raw leading nowhere is one. A track need not begin with its group's name, as
// m.raw in mno shows.
std::vector<ScanCase> Layouts() {
  return {
      {"groups and tracks in enumeration order",
       "Music",
       {File("Music/xyz/xyz_02.raw"), File("Music/abc/abc_02.raw"), File("Music/abc/abc_01.raw"),
        File("Music/abc/abc_01to02.raw"), File("Music/xyz/xyz_01.raw"), File("Music/mno/m.raw"),
        File("Music/abc/abc_03.raw"), File("Music/xyz/xyz_10.raw")},
       {{"abc",
         {{"abc_01.raw", "abc_01"},
          {"abc_02.raw", "abc_02"},
          {"abc_03.raw", "abc_03"},
          {"abc_01to02.raw", "abc_01to02"}}},
        {"xyz", {{"xyz_01.raw", "xyz_01"}, {"xyz_02.raw", "xyz_02"}, {"xyz_10.raw", "xyz_10"}}},
        {"mno", {{"m.raw", "m"}}}}},
      {"names from file names",
       "Music",
       {File("Music/abc/abc_01.raw.raw"), File("Music/abc/abc_02.RAW"),
        File("Music/abc/abc_03.Raw"), File("Music/abc/abc_04.wav"), File("Music/abc/abc_05.rawx"),
        File("Music/abc/abc_06raw"), File("Music/abc/.raw"), File("Music/abc/abc_07.raw.txt"),
        File("Music/abc/readme")},
       {{"abc",
         {{"abc_01.raw.raw", "abc_01.raw"}, {"abc_02.RAW", "abc_02"}, {"abc_03.Raw", "abc_03"}}}}},
      {"hidden groups and tracks are listed",
       "Music",
       {File("Music/.hid/.hid_01.raw"), File("Music/.hid/hid_02.raw"),
        File("Music/abc/.abc_01.raw")},
       {{".hid", {{".hid_01.raw", ".hid_01"}, {"hid_02.raw", "hid_02"}}},
        {"abc", {{".abc_01.raw", ".abc_01"}}}}},
      {"plain files in the root are not groups",
       "Music",
       {File("Music/x.raw"), File("Music/readme.txt"), File("Music/abc/abc_01.raw"),
        Link("Music/link.raw", "abc/abc_01.raw"), Fifo("Music/pipe")},
       {{"abc", {{"abc_01.raw", "abc_01"}}}}},
      {"folders inside a group are not tracks",
       "Music",
       {Folder("Music/abc/x.raw"), Folder("Music/abc/sub"), File("Music/abc/sub/abc_09.raw"),
        Link("Music/abc/y.raw", "sub"), File("Music/abc/abc_01.raw")},
       {{"abc", {{"abc_01.raw", "abc_01"}}}}},
      {"everything that is not a folder is a track",
       "Music",
       {Fifo("Music/abc/abc_05.raw"), Link("Music/abc/abc_06.raw", "abc_01.raw"),
        Link("Music/abc/abc_07.raw", "nowhere"), File("Music/abc/abc_01.raw")},
       {{"abc",
         {{"abc_05.raw", "abc_05"},
          {"abc_06.raw", "abc_06"},
          {"abc_07.raw", "abc_07"},
          {"abc_01.raw", "abc_01"}}}}},
      {"empty groups are groups",
       "Music",
       {Folder("Music/aaa"), Folder("Music/bbb"), File("Music/bbb/notes.txt")},
       {{"aaa", {}}, {"bbb", {}}}},
      {"links to folders are groups",
       "Music",
       {File("Music/abc/abc_01.raw"), Link("Music/xyz", "abc")},
       {{"abc", {{"abc_01.raw", "abc_01"}}}, {"xyz", {{"abc_01.raw", "abc_01"}}}}},
      {"link loops neither hang nor count",
       "Music",
       {Link("Music/self", "self"), Link("Music/abc/up", ".."), File("Music/abc/abc_01.raw"),
        Link("Music/root", "."), Folder("Music/root2")},
       // "root" is Music itself: its entries that are not folders (none) are its tracks.
       {{"abc", {{"abc_01.raw", "abc_01"}}}, {"root", {}}, {"root2", {}}}},
      {"the library folder in capitals",
       "MUSIC",
       {File("MUSIC/abc/abc_01.raw")},
       {{"abc", {{"abc_01.raw", "abc_01"}}}}},
      {"the library folder in other case",
       "mUsIc",
       {File("mUsIc/abc/ABC_01.raw")},
       {{"abc", {{"ABC_01.raw", "ABC_01"}}}}},
      {"names that are not text stay bytes",
       "Music",
       {File("Music/abc/abc_\xe9\xff.raw"), File("Music/\xe9\xff\xfe/\xe9\xff\xfe_01.raw")},
       {{"abc", {{"abc_\xe9\xff.raw", "abc_\xe9\xff"}}},
        {"\xe9\xff\xfe", {{"\xe9\xff\xfe_01.raw", "\xe9\xff\xfe_01"}}}}},
      {"no library folder", "Music", {File("abc/abc_01.raw"), File("music.raw")}, {}},
      {"a file where the library folder should be", "music", {File("music")}, {}},
  };
}

TEST(ScanLibrary, ListsEachLayoutExactly) {
  for (const ScanCase& c : Layouts()) {
    // A new folder for each layout, so entries of one case cannot turn up in the next.
    test::TempDir game;
    test::BuildTree(game, c.layout);
    const Library scanned = ScanLibrary(GameFolder(game.path()));
    EXPECT_EQ(Nodes(scanned), Nodes(Expected(game, c))) << c.what;
  }
}

// The expected order is written out by hand here, so a wrong order in the file layer cannot hide
// by appearing on both sides.
TEST(ScanLibrary, ReadsGroupsAndTracksInTheGamesNameOrder) {
  // Made in an order no listing keeps; read by the names' upper-case forms, ties by bytes.
  test::TempDir game;
  test::BuildTree(game, {
                            File("Music/_x/_x_01.raw"),
                            File("Music/abc/abc_10.raw"),
                            File("Music/abc/abc_02.raw"),
                            File("Music/abc/abc_01to02.raw"),
                            File("Music/abc/ABC_03.RAW"),
                            File("Music/abc/abc_01.raw"),
                            File("Music/abc/abc_02to03.raw"),
                            Folder("Music/Zed"),
                            Folder("Music/\xc3\xa4"
                                   "bc"),
                            Folder("Music/ABD"),
                            Folder("Music/ABC"),
                        });
  // ABC and abc are equal in upper case, so bytes decide and ABC leads; ABD follows both, though
  // plain byte order would put it before abc. The underscore sorts after Z, which places _x behind
  // Zed. Among the tracks, abc_01.raw precedes abc_01to02.raw because a dot sorts before T. The
  // umlaut's first byte is above all ASCII, so that group is last.
  EXPECT_EQ(Nodes(ScanLibrary(GameFolder(game.path()))),
            (std::vector<std::string>{"ABC", "abc", "  abc_01", "  abc_01to02", "  abc_02",
                                      "  abc_02to03", "  ABC_03", "  abc_10", "ABD", "Zed", "_x",
                                      "  _x_01",
                                      "\xc3\xa4"
                                      "bc"}));
}

TEST(ScanLibrary, KeepsTheFileLayersOrder) {
  // With enough names, readdir order differs from sorted order on every common file system; the
  // scan adds no order of its own on top of the file layer's.
  test::TempDir game;
  std::vector<std::string> created;
  for (int i = 0; i < 40; ++i) {
    // Appended piece by piece: GCC 12 misreads "g" + std::to_string(...) as overlapping copies
    // (-Wrestrict) in the Windows build's optimised code.
    std::string name = "g";
    name += std::to_string(i * 7 % 40);
    game.MakeFolder("Music/" + name);
    game.WriteFile("Music/abc/abc_" + std::to_string(i * 11 % 40) + ".raw", "");
  }
  const Library scanned = ScanLibrary(GameFolder(game.path()));
  std::vector<std::string> groups;
  for (const LibraryGroup& group : scanned.groups) groups.push_back(group.name);
  EXPECT_EQ(groups, ListedNames(game.At("Music")));
  std::vector<std::string> files;
  for (const LibraryGroup& group : scanned.groups)
    if (group.name == "abc")
      for (const TrackName& track : group.tracks) files.push_back(track + ".raw");
  EXPECT_EQ(files, ListedNames(game.At("Music/abc")));
}

// A group's name comes from reading Music, so abc is still listed when its own contents cannot be
// read. The second group shows that the scan carries on after the failure.
TEST(ScanLibrary, UnreadableGroupIsListedEmpty) {
  test::TempDir game;
  game.WriteFile("Music/abc/abc_01.raw", "");
  game.WriteFile("Music/xyz/xyz_01.raw", "");
  chmod(game.At("Music/abc").c_str(), 0);
  test::OpenPathToOthers(game.At("Music"));
  const GameFolder folder(game.path());
  // Exit code: 1 when abc is listed without tracks and xyz with its one.
  const int result = test::RunUnprivileged([&] {
    const Library library = ScanLibrary(folder);
    bool abcEmpty = false, xyzFull = false;
    for (const LibraryGroup& group : library.groups) {
      if (group.name == "abc") abcEmpty = group.tracks.empty();
      if (group.name == "xyz") xyzFull = group.tracks == std::vector<TrackName>{"xyz_01"};
    }
    // The conditions are folded into one number because that is what RunUnprivileged hands back.
    // Requiring exactly two groups also rules out extra entries.
    return library.groups.size() == 2 && abcEmpty && xyzFull ? 1 : 0;
  });
  EXPECT_EQ(result, 1);
}

// One row builds a library of the given shape. The expected node count is groups plus tracks, and
// warned says whether that count lies below kMinimumLibraryNodes.
struct ThresholdCase {
  const char* what;
  int groups;
  int tracksInFirst;
  std::size_t nodes;
  bool warned;
};

TEST(ScanLibrary, CountsNodesAgainstTheThreshold) {
  // Rows of 19 and 20 nodes sit on either side of the limit, so the table holds only for a minimum
  // of exactly 20. Both counts are reached with tracks and with empty groups alone, which shows
  // that a group weighs as much as a track: 1 + 18 and 19 + 0 both give 19.
  const ThresholdCase cases[] = {
      {"nothing", 0, 0, 0, true},
      {"1 group, 18 tracks", 1, 18, 19, true},
      {"1 group, 19 tracks", 1, 19, 20, false},
      {"19 empty groups", 19, 0, 19, true},
      {"20 empty groups", 20, 0, 20, false},
      {"2 groups, 17 tracks", 2, 17, 19, true},
      {"3 groups, 30 tracks", 3, 30, 33, false},
  };
  for (const ThresholdCase& c : cases) {
    test::TempDir game;
    // With no groups the Music folder is not made either, so the first row scans a game folder
    // without a library and must count 0.
    for (int g = 0; g < c.groups; ++g) game.MakeFolder("Music/g" + std::to_string(g));
    // All tracks go into g0, so a row with tracks needs at least one group; otherwise its node
    // count would not match.
    for (int t = 0; t < c.tracksInFirst; ++t)
      game.WriteFile("Music/g0/g0_" + std::to_string(t) + ".raw", "");
    const Library library = ScanLibrary(GameFolder(game.path()));
    EXPECT_EQ(library.NodeCount(), c.nodes) << c.what;
    // Tests the comparison alone; no warning is raised or looked for here.
    EXPECT_EQ(library.NodeCount() < kMinimumLibraryNodes, c.warned) << c.what;
  }
}

}  // namespace
}  // namespace orvane
