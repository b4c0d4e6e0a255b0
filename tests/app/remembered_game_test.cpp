// The game folder remembered for the desktop menu's start: each run that finds its Music folder
// remembers its game folder, and a run started anywhere else leaves the one remembered alone.
#include "app/game_finder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "library/game_folder.h"
#include "platform/file_system.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

struct StartCase {
  const char* label;
  const char* folder;    // where the run starts, in the test's folder
  bool remembersItself;  // the run's own folder is remembered from now on
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.label;
}

class RememberedGameTest : public testing::TestWithParam<StartCase> {};

TEST_P(RememberedGameTest, OnlyARunThatFindsItsMusicFolderRemembersIt) {
  test::TempDir dir;
  const test::ScopedVariable config("XDG_CONFIG_HOME", dir.MakeFolder("config"));
  dir.MakeFolder("game/Music/abc");
  dir.MakeFolder("other/Music/abc");
  dir.MakeFolder("home/Documents");
  dir.WriteFile("music-file/Music", "not a folder");
  const std::string game = dir.At("game");
  RememberGameFolder(GameFolder(game));
  ASSERT_EQ(RememberedGameFolder(), game);

  const std::string started = dir.At(GetParam().folder);
  RememberGameFolder(GameFolder(started));
  const std::string expected = GetParam().remembersItself ? started : game;
  EXPECT_EQ(RememberedGameFolder(), expected);
  EXPECT_EQ(fs::ReadWholeFile(RememberedGameFile()), expected + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Starts, RememberedGameTest,
    testing::Values(StartCase{"InAFolderWithoutMusic", "home", false},
                    StartCase{"InAFolderWhoseMusicIsAFile", "music-file", false},
                    StartCase{"InAFolderThatIsNotThere", "nowhere", false},
                    StartCase{"InTheSameGameFolder", "game", true},
                    StartCase{"InAnotherGameFolder", "other", true}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace orvane
