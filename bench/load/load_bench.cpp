// Playback on a machine with every core busy, set against sox's play: one busy loop per CPU this
// benchmark may use, at the player's own nice level, while our player (the engine's verbs, the
// default backend) and then sox play the same list of identified tracks through the sound server
// this runs under (bench/load/run.sh provides it). Every frame inserted or lost at a boundary,
// and every break inside a track, is heard in the null sink's monitor.
//
// A recorder that misses some of the monitor would count against the player. So each player is
// recorded twice at once, by two recorders that wake at different rates (and at a real-time
// priority above the load where the machine allows it): what the sink played is in both
// recordings; a drop that only one of them holds is that recorder's own, and is left out.
//
//   load_bench <busy loops> <minutes> <server's name> <log>   the benchmark; prints ROW lines
//   load_bench --play <game> <n>                 (child) plays tst_001..n through the engine
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "library/audio_format.h"
#include "library/game_folder.h"
#include "playback/player.h"
#include "support/bench_player.h"
#include "support/bench_sound.h"
#include "support/bench_support.h"
#include "support/identified_tracks.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::IdentifiedTrack;

constexpr auto kTick = std::chrono::milliseconds(100);
// The second recorder wakes this seldom: whatever the tests' own recorder misses on a busy
// machine, this one is unlikely to miss at the same moment.
constexpr int kSlowRecorderMs = 250;

std::string NameOf(int id) {
  char name[16];
  std::snprintf(name, sizeof name, "tst_%03d", id);
  return name;
}

int PlayChild(const std::string& gamePath, int count) {
  std::vector<TrackName> list;
  for (int id = 1; id <= count; ++id) list.push_back(NameOf(id));
  Player player(GameFolder(gamePath), "orvane load benchmark");
  const std::string failure =
      bench::PlayThrough(player, list, kTick, std::chrono::seconds(60 + count * 3));
  if (failure.empty()) return 0;
  std::fprintf(stderr, "%s\n", failure.c_str());
  return 1;
}

// One busy loop per CPU, each a child process at this one's nice level and on its CPUs, ended
// with this object (or with this process, should it die first).
class BusyLoops {
 public:
  explicit BusyLoops(int count) {
    const pid_t parent = getpid();
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid < 0) throw std::runtime_error("cannot start a busy loop");
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        volatile unsigned long spin = 0;
        while (true) spin = spin + 1;
      }
      pids_.push_back(pid);
    }
  }
  ~BusyLoops() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// What the sink played, as far as two recordings of it agree, and what only one of them holds.
struct Heard {
  bench::BoundaryFigures boundaries;
  std::size_t breaks = 0;
  std::uint64_t breakSilent = 0, breakLost = 0;
  std::size_t recorderBoundaries = 0, recorderBreaks = 0;  // the recorders' own, left out
};

std::int64_t Deviation(const test::BoundaryReport& r) {
  return r.found ? std::abs(r.insertedFrames) + std::abs(r.lostFrames) : INT64_MAX;
}

bool SameBoundary(const test::BoundaryReport& a, const test::BoundaryReport& b) {
  return a.found == b.found && a.insertedFrames == b.insertedFrames && a.lostFrames == b.lostFrames;
}

bool SameBreak(const test::InsideGap& a, const test::InsideGap& b) {
  return std::tie(a.id, a.trackFrame, a.silentFrames, a.lostFrames) ==
         std::tie(b.id, b.trackFrame, b.silentFrames, b.lostFrames);
}

// Every break of `mine` that `other` heard too: the sink's, added to `heard` where given. The
// rest are this recorder's own; their number is returned.
std::size_t SharedBreaks(const std::vector<test::InsideGap>& mine,
                         const std::vector<test::InsideGap>& other, Heard* heard, std::FILE* log) {
  std::size_t own = 0;
  for (const test::InsideGap& gap : mine) {
    bool shared = false;
    for (const test::InsideGap& o : other) shared = shared || SameBreak(gap, o);
    if (shared && heard == nullptr) continue;  // told once, from the first recording
    std::fprintf(log, "  inside id %d after frame %llu: %llu silent, %llu lost%s\n", gap.id,
                 static_cast<unsigned long long>(gap.trackFrame),
                 static_cast<unsigned long long>(gap.silentFrames),
                 static_cast<unsigned long long>(gap.lostFrames),
                 shared ? "" : " (one recording only: the recorder's)");
    if (!shared) {
      ++own;
    } else if (heard != nullptr) {
      ++heard->breaks;
      heard->breakSilent += gap.silentFrames;
      heard->breakLost += gap.lostFrames;
    }
  }
  return own;
}

Heard Compare(const std::string& first, const std::string& second,
              const std::vector<IdentifiedTrack>& list, const std::string& who, std::FILE* log) {
  const std::string a = test::ReadBinaryFile(first), b = test::ReadBinaryFile(second);
  std::fprintf(log, "%s: %zu and %zu bytes recorded\n", who.c_str(), a.size(), b.size());
  const auto ra = test::MeasureBoundaries(a, list), rb = test::MeasureBoundaries(b, list);
  Heard heard;
  std::vector<test::BoundaryReport> sink;
  for (std::size_t k = 0; k < ra.size() && k < rb.size(); ++k) {
    if (SameBoundary(ra[k], rb[k])) {
      sink.push_back(ra[k]);
      continue;
    }
    // A recorder's drop only adds to what it heard: the sink played the smaller figure.
    ++heard.recorderBoundaries;
    std::fprintf(
        log, "  after entry %3zu the recordings differ: %lld + %lld and %lld + %lld\n", ra[k].index,
        static_cast<long long>(ra[k].insertedFrames), static_cast<long long>(ra[k].lostFrames),
        static_cast<long long>(rb[k].insertedFrames), static_cast<long long>(rb[k].lostFrames));
    sink.push_back(Deviation(ra[k]) <= Deviation(rb[k]) ? ra[k] : rb[k]);
  }
  heard.boundaries = bench::Summarize(sink, log);
  const auto ga = test::GapsInsideTracks(a), gb = test::GapsInsideTracks(b);
  heard.recorderBreaks = SharedBreaks(ga, gb, &heard, log) + SharedBreaks(gb, ga, nullptr, log);
  return heard;
}

std::string Breaks(const Heard& h) {
  if (h.breaks == 0) return "none";
  return std::to_string(h.breaks) + " (" + std::to_string(h.breakSilent) + " frames silent + " +
         std::to_string(h.breakLost) + " lost)";
}

struct ServerName {
  const char* kind;  // as with_sound_server names it
  const char* shown;
};
constexpr ServerName kServers[] = {{"pulseaudio", "PulseAudio"},
                                   {"pipewire", "PipeWire's pipewire-pulse"}};

int Benchmark(const std::string& self, int loops, double minutes, const std::string& serverKind,
              const std::string& logPath) {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    std::fprintf(stderr, "no sound server: run this under bench/load/run.sh\n");
    return 1;
  }
  std::string shown = serverKind;
  for (const ServerName& s : kServers)
    if (serverKind == s.kind) shown = s.shown;
  std::FILE* log = std::fopen(logPath.c_str(), "w");
  if (log == nullptr) log = stderr;
  test::TempDir scratch;
  const std::string game = scratch.path() + "/game";

  // 0.5 to 1.4 s each (frame numbers stay exact), some with a partial frame at the end, until
  // the list lasts `minutes`: a boundary about every second.
  std::vector<IdentifiedTrack> list;
  std::vector<std::string> files;
  std::uint64_t audioBytes = 0;
  for (int id = 1; audioBytes < minutes * 60 * kBytesPerSecond; ++id) {
    std::uint64_t bytes = (11025 + static_cast<std::uint64_t>(id) * 7919 % 19845) * 4;
    if (id % 4 == 1) bytes += 2;
    list.push_back({id, bytes});
    files.push_back(test::WriteIdentifiedTrack(game, NameOf(id), list.back()));
    audioBytes += bytes / 4 * 4;
  }
  const int count = static_cast<int>(list.size());
  const double listSeconds = static_cast<double>(audioBytes) / kBytesPerSecond;
  std::fprintf(log, "%s: %d tracks, %.1f s of audio, %d busy loops\n", shown.c_str(), count,
               listSeconds, loops);

  Heard ours, sox;
  {
    const BusyLoops load(loops);
    const auto recordings = [&](const std::string& who) {
      return std::vector<bench::Recording>{
          {scratch.path() + "/" + who + "-a.raw", std::nullopt},
          {scratch.path() + "/" + who + "-b.raw", kSlowRecorderMs}};
    };
    bench::RecordAll(recordings("ours"), [&] {
      bench::Await(bench::Spawn({self, "--play", game, std::to_string(count)},
                                bench::EnvironmentWith("SDL_AUDIODRIVER", nullptr)),
                   "our player");
      return 0;
    });
    bench::RecordAll(recordings("sox"), [&] {
      bench::Await(bench::Spawn(bench::SoxPlayCommand(files), bench::EnvironmentWith()),
                   "sox play");
      return 0;
    });
  }
  ours = Compare(scratch.path() + "/ours-a.raw", scratch.path() + "/ours-b.raw", list,
                 "ours, libpulse", log);
  sox =
      Compare(scratch.path() + "/sox-a.raw", scratch.path() + "/sox-b.raw", list, "sox play", log);
  if (log != stderr) std::fclose(log);

  char setting[160];
  std::snprintf(setting, sizeof setting, "%zu boundaries, %.0f s list, %d busy loops",
                ours.boundaries.boundaries, listSeconds, loops);
  const std::string who = "load, every CPU busy (" + shown + ", libpulse): ";
  bench::PrintRow(who + "frames inserted + lost per track boundary (" + setting + ")",
                  bench::Describe(ours.boundaries), "sox play: " + bench::Describe(sox.boundaries),
                  bench::Ratio(static_cast<double>(ours.boundaries.totalAbs),
                               static_cast<double>(sox.boundaries.totalAbs)),
                  bench::Goal("0 + 0 at every boundary", bench::Seamless(ours.boundaries)));
  bench::PrintRow(who + "breaks inside tracks (silence or frames lost)", Breaks(ours),
                  "sox play: " + Breaks(sox),
                  bench::Ratio(static_cast<double>(ours.breakSilent + ours.breakLost),
                               static_cast<double>(sox.breakSilent + sox.breakLost)),
                  bench::Goal("none", ours.breaks == 0));
  std::printf(
      "load (%s): the recorders' own drops, left out: ours %zu boundaries + %zu breaks, sox %zu "
      "+ %zu\n",
      shown.c_str(), ours.recorderBoundaries, ours.recorderBreaks, sox.recorderBoundaries,
      sox.recorderBreaks);
  return 0;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--play" && argc == 4) return orvane::PlayChild(argv[2], std::atoi(argv[3]));
    if (argc == 5)
      return orvane::Benchmark(argv[0], std::atoi(argv[1]), std::atof(argv[2]), argv[3], argv[4]);
    std::fprintf(stderr, "usage: %s <busy loops> <minutes> <server> <log>\n", argv[0]);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "load benchmark: %s\n", e.what());
    return 1;
  }
}
