// Peak memory while playing a list of 10 MB tracks, against the size of two tracks: the feeder
// holds one whole track per slot, so the growth while playing should stay near two tracks,
// however long the list. The tracks differ a little in size, so a slot that gets a larger track
// than before has to grow its buffer, which is where a third copy could appear.
//
// Plays through the engine (its Add, Play and Tick, as the window drives it) on SDL's disk driver
// writing to /dev/null with no delay (set by run.sh), so the list plays at memory speed instead
// of in 15 minutes. Peak memory is the process's maximum resident set (getrusage), less what it
// held before Play. Every way out leaves through the engine's destructor, which stops and closes
// the device before the buffers it reads are released.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "library/game_folder.h"
#include "playback/player.h"
#include "support/bench_memory.h"
#include "support/bench_player.h"
#include "support/bench_support.h"
#include "support/temp_dir.h"

namespace {

constexpr std::uint64_t kTrackBytes = 10'000'000;
constexpr int kTracks = 8;
// Seconds of audio (88,200 bytes each) added to or taken from each track, in list order.
constexpr int kOffsets[kTracks] = {0, 5, -3, 7, 2, 9, -1, 6};

// Writes a track in small pieces, so that making the list does not itself raise the peak.
void WriteTrack(const std::string& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> piece(64 * 1024);
  for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>(i * 7 + 1);
  for (std::uint64_t left = bytes; left > 0;) {
    const std::uint64_t count = std::min<std::uint64_t>(left, piece.size());
    out.write(piece.data(), static_cast<std::streamsize>(count));
    left -= count;
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  orvane::test::TempDir scratch;
  const std::string music = scratch.path() + "/Music/mem";
  std::filesystem::create_directories(music);
  std::vector<orvane::TrackName> playlist;
  std::uint64_t totalBytes = 0;
  for (int i = 0; i < kTracks; ++i) {
    const std::string name =
        "mem_" + std::string(1, '0' + (i + 1) / 10) + std::string(1, '0' + (i + 1) % 10);
    const std::uint64_t bytes = kTrackBytes + static_cast<std::uint64_t>(kOffsets[i] * 88200);
    WriteTrack(music + "/" + name + ".raw", bytes);
    playlist.push_back(name);
    totalBytes += bytes;
  }

  orvane::Player player(orvane::GameFolder(scratch.path()), "orvane memory benchmark");
  for (const orvane::Failure& failure : player.AddNames(playlist)) {
    std::fprintf(stderr, "%s could not be added (code %d)\n", failure.name.c_str(), failure.code);
    return 1;
  }
  if (auto failure = player.Play()) {
    std::fprintf(stderr, "no output device: %s\n", failure->reason.c_str());
    return 1;
  }
  const double before = orvane::bench::ResidentBytes();
  const auto start = std::chrono::steady_clock::now();
  const orvane::bench::PlayEnd end =
      orvane::bench::PlayToEnd(player, std::chrono::milliseconds(2), std::chrono::seconds(120));
  const double seconds = orvane::bench::Seconds(std::chrono::steady_clock::now() - start);
  if (!end.skipped.empty()) {
    std::fprintf(stderr, "%s could not be played (code %d)\n", end.skipped.front().name.c_str(),
                 end.skipped.front().code);
    return 1;
  }
  if (!end.playedOut) {
    std::fprintf(stderr, "the list did not play through within 120 s\n");
    return 1;
  }
  const std::uint64_t played = player.Elapsed();
  player.Shutdown();
  if (played != totalBytes) {
    std::fprintf(stderr, "played %llu bytes of %llu\n", static_cast<unsigned long long>(played),
                 static_cast<unsigned long long>(totalBytes));
    return 1;
  }

  const double growth = orvane::bench::PeakResidentBytes() - before;
  const double twoTracks = 2.0 * static_cast<double>(kTrackBytes);
  std::fprintf(stderr,
               "%d tracks, %.1f MB in all, played in %.2f s; resident before Play %.1f MiB, "
               "peak %.1f MiB\n",
               kTracks, static_cast<double>(totalBytes) / 1e6, seconds, before / 1048576.0,
               orvane::bench::PeakResidentBytes() / 1048576.0);
  orvane::bench::PrintRow(
      "peak memory growth playing " + std::to_string(kTracks) + " tracks of ~10 MB",
      orvane::bench::Mebibytes(growth), "two tracks' size: " + orvane::bench::Mebibytes(twoTracks),
      growth / twoTracks);
  return 0;
}
