#include "library/node_length.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/file_error.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::File;
using test::Folder;

// A group "abc" of two regular tracks and a transition piece, a track whose file has gone since
// the scan, a track kept outside its name's folder, and a group without regular tracks. The
// library is what the scan saw, so a file removed later is still a node.
struct NodeCase {
  const char* what;
  LibraryNode node;
  bool transition;
  NodeLength length;
};

class NodeLengthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BuildTree(
        game_, {File("Music/abc/abc_01.raw", std::string(100, 'a')),
                File("Music/abc/abc_02.raw", std::string(30, 'b')),
                File("Music/abc/abc_01to02.raw", std::string(7, 'c')),
                File("Music/abc/abc_03.raw", "gone"), Folder("Music/abd"),
                File("Music/abd/abc_09.raw", "elsewhere"), File("Music/xyzw/xyzw_1.raw", "12345")});
    library_.groups = {{"abc", {"abc_01", "abc_01to02", "abc_02", "abc_03"}},
                       {"abd", {"abc_09"}},
                       {"xyzw", {"xyzw_1"}}};
    std::remove(game_.At("Music/abc/abc_03.raw").c_str());
  }

  test::TempDir game_;
  Library library_;
};

TEST_F(NodeLengthTest, MeasuresWhatAddingTheNodeWouldList) {
  const NodeCase cases[] = {
      {"a group: its regular tracks, one gone",
       {0, std::nullopt},
       false,
       {3, 1, 130, 1, file_code::kFileNotFound}},
      {"a regular track", {0, 0}, false, {1, 0, 100, 0, std::nullopt}},
      {"a transition piece", {0, 1}, true, {0, 1, 7, 0, std::nullopt}},
      {"a track whose file has gone", {0, 3}, false, {1, 0, 0, 1, file_code::kFileNotFound}},
      // Looked for by its name, in abc, where there is no such file.
      {"a track outside its name's folder", {1, 0}, true, {0, 1, 0, 1, file_code::kFileNotFound}},
      {"a group without regular tracks", {2, std::nullopt}, false, {0, 1, 0, 0, std::nullopt}},
      {"a group not in the library", {3, std::nullopt}, false, {}},
      {"a track not in its group", {0, 4}, false, {}},
  };
  const GameFolder game(game_.path());
  for (const NodeCase& c : cases) {
    const NodeLength length = MeasureNode(game, library_, c.node);
    EXPECT_EQ(length.tracks, c.length.tracks) << c.what;
    EXPECT_EQ(length.transitions, c.length.transitions) << c.what;
    EXPECT_EQ(length.bytes, c.length.bytes) << c.what;
    EXPECT_EQ(length.unopened, c.length.unopened) << c.what;
    EXPECT_EQ(length.firstError, c.length.firstError) << c.what;
    EXPECT_EQ(IsTransitionNode(library_, c.node), c.transition) << c.what;
  }
}

}  // namespace
}  // namespace orvane
