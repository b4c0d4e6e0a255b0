// The library scan and the play list's Add against the plain file-system tools they resemble:
//   ScanLibrary over 50,000 track files   vs  `find Music -iname '*.raw'` on the same tree
//   AddAllPlaylistItems of 10,000 names   vs  a C++ loop of stat() on the same 10,000 files
//   the same names in upper case           vs  the same stat() loop (the files are lower case)
// Both sides of a pair run in the same process on the same tree, with the cache warm (each is
// run once before timing). Google Benchmark picks the iteration counts; its report goes to
// stderr and the ratios to stdout as table rows. The tree is removed when the program ends.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/game_folder.h"
#include "library/library_scan.h"
#include "playlist/playlist.h"
#include "support/bench_support.h"
#include "support/temp_dir.h"

namespace {

using orvane::test::TempDir;

constexpr int kGroups = 500;
constexpr int kTracksPerGroup = 100;  // 80 regular tracks and 20 transitions
constexpr int kRegularPerGroup = 80;
constexpr int kPlaylistEntries = 10000;

struct Tree {
  TempDir scratch;
  std::string game;
  std::string music;
  std::vector<orvane::TrackName> playlist;       // spread over every group
  std::vector<orvane::TrackName> playlistUpper;  // the same names in upper case
  std::vector<std::string> playlistPaths;        // the same files, as absolute paths
};

std::string GroupName(int index) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
  return {kLetters[index / 26 / 26 % 26], kLetters[index / 26 % 26], kLetters[index % 26]};
}

std::string TwoDigits(int n) {
  return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

void WriteTrack(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, "\0\0\0\0", 4) != 4 || close(fd) != 0)
    throw std::runtime_error("cannot write " + path);
}

std::string Upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Made on first use and released (its folder removed) at the end of main, or at exit.
std::unique_ptr<Tree> theTree;

Tree& TheTree() {
  if (!theTree) {
    auto made = std::make_unique<Tree>();
    made->game = made->scratch.path() + "/game";
    made->music = made->game + "/Music";
    std::filesystem::create_directories(made->music);
    for (int g = 0; g < kGroups; ++g) {
      const std::string group = GroupName(g);
      const std::string folder = made->music + "/" + group;
      std::filesystem::create_directory(folder);
      for (int t = 0; t < kTracksPerGroup; ++t) {
        const std::string name = t < kRegularPerGroup
                                     ? group + "_" + TwoDigits(t)
                                     : group + "_" + TwoDigits(t - kRegularPerGroup) + "to" +
                                           TwoDigits(t - kRegularPerGroup + 1);
        WriteTrack(folder + "/" + name + ".raw");
        if ((g * kTracksPerGroup + t) % (kGroups * kTracksPerGroup / kPlaylistEntries) == 0) {
          made->playlist.push_back(name);
          made->playlistUpper.push_back(Upper(name));
          made->playlistPaths.push_back(folder + "/" + name + ".raw");
        }
      }
    }
    theTree = std::move(made);
  }
  return *theTree;
}

void BM_ScanLibrary(benchmark::State& state) {
  const orvane::GameFolder game(TheTree().game);
  std::size_t nodes = 0;
  for (auto _ : state) {
    const orvane::Library library = orvane::ScanLibrary(game);
    nodes = library.NodeCount();
    benchmark::DoNotOptimize(nodes);
  }
  if (nodes != static_cast<std::size_t>(kGroups * (kTracksPerGroup + 1)))
    state.SkipWithError("the scan did not find the whole tree");
}

void BM_FindRaw(benchmark::State& state) {
  for (auto _ : state) {
    state.SetIterationTime(
        orvane::bench::TimeCommand({"find", TheTree().music, "-iname", "*.raw"}));
  }
}

void AddAll(benchmark::State& state, const std::vector<orvane::TrackName>& names) {
  const orvane::GameFolder game(TheTree().game);
  for (auto _ : state) {
    orvane::Playlist list;
    const std::vector<orvane::Failure> failures = orvane::AddAllPlaylistItems(list, game, names);
    if (!failures.empty() || list.names.size() != kPlaylistEntries ||
        list.TotalBytes != 4u * kPlaylistEntries) {
      state.SkipWithError("some entries could not be added");
      break;
    }
    benchmark::DoNotOptimize(list.TotalBytes);
  }
}

void BM_AddAllPlaylistItems(benchmark::State& state) {
  AddAll(state, TheTree().playlist);
}

void BM_AddAllPlaylistItemsOtherCase(benchmark::State& state) {
  AddAll(state, TheTree().playlistUpper);
}

void BM_StatLoop(benchmark::State& state) {
  for (auto _ : state) {
    std::uint64_t total = 0;
    for (const std::string& path : TheTree().playlistPaths) {
      struct stat info {};
      if (stat(path.c_str(), &info) != 0) {
        state.SkipWithError("stat failed");
        break;
      }
      total += static_cast<std::uint64_t>(info.st_size);
    }
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(BM_ScanLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FindRaw)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_AddAllPlaylistItems)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_AddAllPlaylistItemsOtherCase)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_StatLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Google Benchmark's console report, to stderr, keeping each benchmark's seconds per iteration.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.iterations > 0)
        seconds[run.run_name.function_name] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  benchmark::Initialize(&argc, argv);
  Tree& tree = TheTree();
  // Warm the cache for both sides of each pair.
  const orvane::GameFolder game(tree.game);
  orvane::ScanLibrary(game);
  orvane::bench::TimeCommand({"find", tree.music, "-iname", "*.raw"});
  orvane::Playlist warm;
  orvane::AddAllPlaylistItems(warm, game, tree.playlist);
  orvane::Playlist warmUpper;
  orvane::AddAllPlaylistItems(warmUpper, game, tree.playlistUpper);

  Collector collector;
  collector.SetOutputStream(&std::cerr);
  collector.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  using orvane::bench::Goal;
  using orvane::bench::Milliseconds;
  using orvane::bench::PrintRow;
  // `goal`: the ratio the row should stay within (0: the row has none).
  const auto pair = [&](const char* what, const char* ours, const char* against,
                        const char* againstName, double goal) {
    if (!collector.seconds.count(ours) || !collector.seconds.count(against)) {
      std::fprintf(stderr, "no figures for %s\n", what);
      return false;
    }
    const double a = collector.seconds[ours];
    const double b = collector.seconds[against];
    char goalText[32];
    std::snprintf(goalText, sizeof goalText, "at most %.1fx", goal);
    PrintRow(what, Milliseconds(a), std::string(againstName) + " " + Milliseconds(b), a / b,
             goal > 0 ? Goal(goalText, a / b <= goal) : std::string());
    return true;
  };
  bool ok = pair("scan 50,000 track files (ScanLibrary)", "BM_ScanLibrary", "BM_FindRaw",
                 "find Music -iname '*.raw':", 0);
  ok = pair("add a 10,000-entry list (AddAllPlaylistItems)", "BM_AddAllPlaylistItems",
            "BM_StatLoop", "stat() loop, same files:", 1.5) &&
       ok;
  ok = pair("add a 10,000-entry list, names in another case than the files",
            "BM_AddAllPlaylistItemsOtherCase", "BM_StatLoop", "stat() loop, same files:", 3.0) &&
       ok;
  theTree.reset();
  return ok ? 0 : 1;
}
