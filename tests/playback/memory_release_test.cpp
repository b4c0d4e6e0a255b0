// Memory that the engine no longer needs goes back to the system: after Clear list, after a
// list is replaced by a loaded one. The figures are resident memory (/proc/self/statm) before
// and after, in a child process of its own so that nothing else of the test program counts;
// the bounds are generous, far below what a kept list or a kept track holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "disk_audio.h"
#include "playback/player.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace orvane {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;
// Memory that may stay behind after all is let go: the allocator's and the sound system's own.
constexpr std::uint64_t kKeptAtMost = 12 * kMiB;

std::uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

constexpr std::uint64_t kFailed = ~std::uint64_t{0};

std::uint64_t Growth(std::uint64_t before, std::uint64_t after) {
  return after > before ? after - before : 0;
}

// 400,000 names of 120 bytes (48 MB), of tracks that do not exist.
std::string WriteLongList(test::TempDir& dir, const std::string& name) {
  std::ofstream out(dir.At(name), std::ios::binary);
  char line[160];
  for (int i = 0; i < 400'000; ++i) {
    std::snprintf(line, sizeof line, "abc_%06d%s\r\n", i, std::string(108, 'x').c_str());
    out << line;
  }
  return dir.At(name);
}

// Runs `measure` (which returns the memory it saw kept) in a child; the child's verdict.
void ExpectKeptAtMost(const char* what, const std::function<std::uint64_t()>& measure) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's allocator holds freed memory in quarantine and never hands it back to the
  // system on request, so resident memory says nothing here.
  GTEST_SKIP() << "a sanitizer's allocator keeps what is freed; " << what << " is not measured";
#endif
  const int status = test::RunInChild([&] {
    const std::uint64_t kept = measure();
    std::fprintf(stderr, "%s: %.1f MiB kept\n", what, static_cast<double>(kept) / kMiB);
    return kept <= kKeptAtMost ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << what << " kept more than " << kKeptAtMost / kMiB << " MiB";
}

TEST(MemoryReleaseTest, ClearGivesBackALongList) {
  test::TempDir game;
  const std::string list = WriteLongList(game, "long.txt");
  ExpectKeptAtMost("a list of 400,000 names, cleared", [&] {
    Player player(GameFolder(game.path()), "orvane tests");
    const std::uint64_t before = ResidentBytes();
    if (player.Load(list).size() != 400'000 || player.List().size() != 400'000) return kFailed;
    player.Clear();
    const std::uint64_t after = ResidentBytes();
    return Growth(before, after);
  });
}

TEST(MemoryReleaseTest, ALoadedListGivesBackTheOneItReplaced) {
  test::TempDir game;
  const std::string list = WriteLongList(game, "long.txt");
  game.WriteFile("short.txt", "abc_01\r\n");
  ExpectKeptAtMost("a list of 400,000 names, replaced by one of one", [&] {
    Player player(GameFolder(game.path()), "orvane tests");
    const std::uint64_t before = ResidentBytes();
    if (player.Load(list).size() != 400'000) return kFailed;
    if (player.Load(game.At("short.txt")).size() != 1 || player.List().size() != 1) return kFailed;
    const std::uint64_t after = ResidentBytes();
    return Growth(before, after);
  });
}

TEST(MemoryReleaseTest, ClearGivesBackAPlayingTracksSlot) {
  test::TempDir game;
  constexpr std::uint64_t kTrackBytes = 96 * kMiB;
  game.WriteFile("Music/big/big_01.raw", std::string(kTrackBytes, '\x03'));
  test::DiskAudio disk(10);
  ExpectKeptAtMost("a 96 MiB track played, then cleared", [&] {
    Player player(GameFolder(game.path()), "orvane tests");
    if (!player.AddNames({"big_01"}).empty() || player.OpenDevice()) return kFailed;
    const std::uint64_t before = ResidentBytes();
    if (player.Play()) return kFailed;
    if (!test::WaitUntil([&] {
          player.Tick();
          return player.Elapsed() > 0;
        }))
      return kFailed;
    if (ResidentBytes() < before + kTrackBytes / 2) return kFailed;  // the track is held
    player.Clear();
    const std::uint64_t after = ResidentBytes();
    return Growth(before, after);
  });
}

}  // namespace
}  // namespace orvane
