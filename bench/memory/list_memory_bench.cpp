// Memory that a long list, or a large track, holds, and whether Clear list gives it back.
//   - A list file of 780,702 names (199 MB), loaded through the engine's Load, then cleared:
//     the peak while loading against the file's size, and what stays resident after Clear
//     against what was resident before Load.
//   - A list file of one 100 MB line: the peak while loading against the file's size.
//   - A large track played (SDL's disk driver into /dev/null, set by run.sh), then Clear: what
//     stays resident against what was resident before Play.
// Each case runs in a child of its own, so that one case's peak (getrusage's maximum resident
// set) is not another's.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "library/game_folder.h"
#include "playback/player.h"
#include "support/bench_lists.h"
#include "support/bench_memory.h"
#include "support/bench_player.h"
#include "support/bench_support.h"
#include "support/temp_dir.h"

namespace {

constexpr std::uint64_t kListNames = orvane::bench::kLongListNames;
constexpr std::uint64_t kListBytes = orvane::bench::kLongListBytes;
constexpr std::uint64_t kLineBytes = 100'000'000;
constexpr std::uint64_t kTrackBytes = 600'000'000;

using orvane::bench::WriteList;

void WriteFileOf(const std::string& path, std::uint64_t bytes, char fill) {
  std::ofstream out(path, std::ios::binary);
  const std::string piece(1 << 20, fill);
  for (std::uint64_t left = bytes; left > 0;) {
    const std::uint64_t count = std::min<std::uint64_t>(left, piece.size());
    out.write(piece.data(), static_cast<std::streamsize>(count));
    left -= count;
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Runs `measure` in a child; false when it failed.
bool InChild(const std::function<int()>& measure) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    int status = 1;
    try {
      status = measure();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
    }
    std::fflush(stdout);
    _exit(status);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

int LoadAndClear(const std::string& game, const std::string& list, std::uint64_t fileBytes,
                 const std::string& what, bool clearRow) {
  orvane::Player player(orvane::GameFolder(game), "orvane list memory benchmark");
  const double before = orvane::bench::ResidentBytes();
  const auto start = std::chrono::steady_clock::now();
  // The failures go once they have been told, as the window lets them go after its message.
  const std::size_t notFound = player.Load(list).size();
  const double seconds = orvane::bench::Seconds(std::chrono::steady_clock::now() - start);
  const double peak = orvane::bench::PeakResidentBytes();
  const double loaded = orvane::bench::ResidentBytes();
  const std::size_t entries = player.List().size();
  player.Clear();
  const double cleared = orvane::bench::ResidentBytes();
  std::fprintf(stderr,
               "%s: %zu entries (%zu not found) in %.2f s; resident before %.1f MiB, peak %.1f "
               "MiB, loaded %.1f MiB, after Clear %.1f MiB\n",
               what.c_str(), entries, notFound, seconds, before / 1048576.0, peak / 1048576.0,
               loaded / 1048576.0, cleared / 1048576.0);
  orvane::bench::PrintRow("peak memory growth loading " + what,
                          orvane::bench::Mebibytes(peak - before),
                          "the file's size: " + orvane::bench::Mebibytes(fileBytes),
                          (peak - before) / static_cast<double>(fileBytes));
  if (clearRow) {
    const double kept = cleared - before;
    orvane::bench::PrintRow("memory kept after Clear of " + what, orvane::bench::Mebibytes(kept),
                            "the file's size: " + orvane::bench::Mebibytes(fileBytes),
                            kept / static_cast<double>(fileBytes),
                            orvane::bench::Goal("under 5% of the file", kept < 0.05 * fileBytes));
  }
  return 0;
}

int PlayAndClear(const std::string& game, const std::string& track) {
  orvane::Player player(orvane::GameFolder(game), "orvane list memory benchmark");
  if (!player.AddNames({track}).empty()) return 1;
  const double before = orvane::bench::ResidentBytes();
  if (player.Play()) return 1;
  const orvane::bench::PlayEnd end = orvane::bench::TickUntil(
      player, [&] { return player.Elapsed() > 0; }, std::chrono::milliseconds(2),
      std::chrono::seconds(60));
  if (!end.reached) return 1;
  const double playing = orvane::bench::ResidentBytes();
  player.Clear();
  const double kept = orvane::bench::ResidentBytes() - before;
  std::fprintf(stderr,
               "a %.0f MB track: resident before %.1f MiB, playing %.1f MiB, after Clear "
               "%.1f MiB\n",
               kTrackBytes / 1e6, before / 1048576.0, playing / 1048576.0,
               (before + kept) / 1048576.0);
  orvane::bench::PrintRow(
      "memory kept after Clear of a playing " + std::to_string(kTrackBytes / 1'000'000) +
          " MB track",
      orvane::bench::Mebibytes(kept),
      "the track's size: " + orvane::bench::Mebibytes(static_cast<double>(kTrackBytes)),
      kept / static_cast<double>(kTrackBytes),
      orvane::bench::Goal("under 5% of the track", kept < 0.05 * kTrackBytes));
  return 0;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  orvane::test::TempDir scratch;
  const std::string game = scratch.path();
  std::filesystem::create_directories(game + "/Music/big");
  WriteFileOf(game + "/Music/big/big_01.raw", kTrackBytes, 3);
  const std::string list = game + "/long.txt";
  WriteList(list, kListNames, kListBytes);
  const std::string line = game + "/line.txt";
  WriteFileOf(line, kLineBytes, 'a');

  bool ok = InChild([&] {
    return LoadAndClear(game, list, kListBytes, "a list of 780,702 names (199 MB)", true);
  });
  ok = InChild([&] {
         return LoadAndClear(game, line, kLineBytes, "a list of one 100 MB line", false);
       }) &&
       ok;
  ok = InChild([&] { return PlayAndClear(game, "big_01"); }) && ok;
  return ok ? 0 : 1;
}
