// A loaded list counts a track over 4 GiB whole, on this system's fast path (openat2) and on the
// opened-file path: a file of the user's own, a link in its folder, another user's file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "game_fixture.h"
#include "playlist/playlist_file.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::string_literals;

// A loaded list counts a track over 4 GiB whole, however its size is found: a file of the
// user's own, taken from its entry; a link in its group's folder and a file of another user's,
// opened to be judged. (A kernel without openat2 takes none of these ways: tested with the
// track lookup.)
struct BigTrackCase {
  const char* label;
  const char* name;  // the entry listed, in group "big"
};

void PrintTo(const BigTrackCase& c, std::ostream* os) {
  *os << c.label;
}

class LoadedBigTrackTest : public testing::TestWithParam<BigTrackCase> {};

bool KernelHasOpenat2() {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY;
  const long fd = syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
  if (fd >= 0) close(static_cast<int>(fd));
  return fd >= 0;
}

TEST_P(LoadedBigTrackTest, CountsItsWholeSize) {
  if (!KernelHasOpenat2()) GTEST_SKIP() << "this kernel has no openat2";
  constexpr std::uint64_t kBig = (std::uint64_t{4} << 30) + 44;  // 44 bytes, cut to 32 bits
  test::GameFixture fixture;
  const std::string own = fixture.AddSparseFile("big", "big_01.raw", kBig);
  std::filesystem::create_symlink("big_01.raw", fixture.temp().At("Music/big/big_02.raw"));
  const std::string others = fixture.AddSparseFile("big", "big_03.raw", kBig);
  if (chown(others.c_str(), getuid() + 4242, static_cast<gid_t>(-1)) != 0 &&
      std::string(GetParam().name) == "big_03")
    GTEST_SKIP() << "cannot give a file to another user here";
  fixture.AddFile("abc", "abc_01.raw", 100);
  const std::string path =
      fixture.temp().WriteFile("list.txt", "abc_01\r\n"s + GetParam().name + "\r\n");

  const LoadedList loaded = ReadLoadedList(fixture.game(), path);
  EXPECT_TRUE(loaded.failures.empty());
  EXPECT_EQ(loaded.list.TotalBytes, kBig + 100);
}

INSTANTIATE_TEST_SUITE_P(Ways, LoadedBigTrackTest,
                         testing::Values(BigTrackCase{"OwnFile", "big_01"},
                                         BigTrackCase{"LinkInItsFolder", "big_02"},
                                         BigTrackCase{"OtherUsersFile", "big_03"}),
                         [](const testing::TestParamInfo<BigTrackCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace orvane
