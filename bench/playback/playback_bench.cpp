// Playback through a real sound server, set against the standard players: the same list of
// identified tracks (over a minute of it) is played by our player on each of its backends
// (libpulse, and SDL through the server's own driver: pulseaudio on PulseAudio, pipewire on
// PipeWire), by sox's play with all tracks on one command line and by paplay once per track,
// each recorded from the null sink's monitor; then the boundaries are measured frame by frame.
// CPU is taken over the same steady-state stretch of the list for every player, leaving out
// start-up and the drain at the end: the player's own, and the sound server's for its stream
// (the server's CPU in that stretch, less what it spends with only the recorder attached). Also
// our memory while playing, and how much is heard after Stop. Run under bench/playback/run.sh,
// which provides the server (PulseAudio's own, or PipeWire with pipewire-pulse) and names it in
// ORVANE_SOUND_SERVER; every row names the server it was measured on.
//
//   playback_bench <scale> <log>               the whole benchmark; prints ROW lines
//   playback_bench --play <game> <n> <result>  (child) plays tst_001..n through the engine
//   playback_bench --stops <game> <k> <recording> <result>   (child) k Stops mid-track
//   playback_bench --clock <game> <n> <recording> <result>   (child) plays tst_001..n, noting
//                                                            the clock at every tick
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library/audio_format.h"
#include "playback/player.h"
#include "support/bench_player.h"
#include "support/bench_sound.h"
#include "support/bench_support.h"
#include "support/heard_clock.h"
#include "support/identified_tracks.h"
#include "support/monitor_recorder.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using bench::Await;
using bench::BoundaryFigures;
using bench::Describe;
using bench::EnvironmentWith;
using bench::Reasons;
using bench::Record;
using bench::Seamless;
using bench::Spawn;
using test::IdentifiedTrack;

constexpr std::uint64_t kSecond = kBytesPerSecond;
constexpr int kStopIdBase = 1000;
constexpr auto kTick = std::chrono::milliseconds(100);
// The recordings the CPU is measured under: parec wakes the server this seldom, so the
// recorder's own share of its CPU stays small (and is taken off in any case).
constexpr int kQuietRecorderMs = 250;
// The clock's recording: handed over 10 ms at a time, so that PipeWire's graph, which runs at the
// smallest latency a stream asks for, lags the recording by little (see libpulse_clock_test).
constexpr int kClockRecorderMs = 10;

// List tracks are tst_001, tst_002, ...; the tracks that are stopped, stp_1000, stp_1001, ...
std::string NameOf(int id) {
  char name[16];
  std::snprintf(name, sizeof name, id >= kStopIdBase ? "stp_%d" : "tst_%03d", id);
  return name;
}

// A field of /proc/self/status in KiB: VmRSS (resident now) or VmHWM (the peak so far).
long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return 0;
}

// CPU seconds a process's live threads have run, from the scheduler's own count (finer than
// the tick-based figures of /proc/<pid>/stat).
double ProcessCpuSeconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  double seconds = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    unsigned long long ns = 0;
    if (stat >> ns) seconds += static_cast<double>(ns) / 1e9;
  }
  closedir(dir);
  return seconds;
}

// The sound server's processes, as the launcher names them: ORVANE_SOUND_SERVER_PIDS (all of
// them, separated by spaces) or ORVANE_PULSE_PID (PulseAudio's one).
std::vector<pid_t> ServerPids() {
  std::vector<pid_t> pids;
  const char* many = std::getenv("ORVANE_SOUND_SERVER_PIDS");
  const char* one = std::getenv("ORVANE_PULSE_PID");
  std::istringstream list(many != nullptr ? many : one != nullptr ? one : "");
  for (long pid = 0; list >> pid;) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

double ServerCpuSeconds(const std::vector<pid_t>& server) {
  double seconds = 0;
  for (pid_t pid : server) seconds += ProcessCpuSeconds(pid);
  return seconds;
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
}

int PlayChild(const std::string& gamePath, int count, const std::string& resultPath) {
  std::vector<TrackName> list;
  for (int id = 1; id <= count; ++id) list.push_back(NameOf(id));
  Player player(GameFolder(gamePath), "orvane playback benchmark");
  // The device's own libraries and buffers are there before the base is taken: the growth is
  // what playing adds.
  long baseKiB = 0;
  const std::string failure =
      bench::PlayThrough(player, list, kTick, std::chrono::seconds(30 + count * 3),
                         [&] { baseKiB = StatusKiB("VmRSS"); });
  if (!failure.empty()) {
    Fail(failure);
    return 1;
  }
  std::ofstream(resultPath) << player.Elapsed() << ' ' << StatusKiB("VmHWM") << ' ' << baseKiB
                            << '\n';
  return 0;
}

// Each Stop comes once the position has passed half a second of its track. A track that cannot
// be played ends the run with its reason instead of waiting for a position that never comes.
int StopsChild(const std::string& gamePath, int stops, const std::string& recording,
               const std::string& resultPath) {
  Player player(GameFolder(gamePath), "orvane playback benchmark");
  if (auto failure = player.OpenDevice()) {
    Fail("cannot open the device: " + failure->reason);
    return 1;
  }
  std::ofstream result(resultPath);
  for (int k = 0; k < stops; ++k) {
    player.Clear();
    if (auto failures = player.AddNames({NameOf(kStopIdBase + k)}); !failures.empty()) {
      Fail("the track to stop could not be added:" + Reasons(failures));
      return 1;
    }
    if (auto failure = player.Play()) {
      Fail("cannot play: " + failure->reason);
      return 1;
    }
    std::uint64_t position = 0;
    const bench::PlayEnd end = bench::TickUntil(
        player, [&] { return (position = player.Elapsed()) >= kSecond / 2; }, kTick,
        std::chrono::seconds(30));
    if (!end.reached) {
      Fail(end.skipped.empty() ? "the track to stop never got half a second in"
                               : "the track to stop could not be played:" + Reasons(end.skipped));
      return 1;
    }
    // What the recording holds at the moment of Stop: its own sample clock.
    const std::uint64_t recorded = std::filesystem::file_size(recording);
    player.Stop();
    result << position << ' ' << recorded << '\n';
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  return 0;
}

// Plays the list as the window does, a tick every 100 ms, and notes at each tick when it came,
// what the caption showed (the tick's elapsed bytes, which the media keys' Position is read from
// too) and how long the recording was: "<seconds> <elapsed> <recorded>" a line. Goes on for a
// second after the list has played out, where the clock must stand at its end.
int ClockChild(const std::string& gamePath, int count, const std::string& recording,
               const std::string& resultPath) {
  std::vector<TrackName> list;
  for (int id = 1; id <= count; ++id) list.push_back(NameOf(id));
  Player player(GameFolder(gamePath), "orvane playback benchmark");
  if (auto failures = player.AddNames(list); !failures.empty()) {
    Fail("tracks could not be added:" + Reasons(failures));
    return 1;
  }
  if (auto failure = player.OpenDevice()) {
    Fail("cannot open the device: " + failure->reason);
    return 1;
  }
  if (auto failure = player.Play()) {
    Fail("cannot play: " + failure->reason);
    return 1;
  }
  std::ofstream result(resultPath);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(60 + count * 2);
  std::optional<Clock::time_point> outAt;
  for (auto next = start; Clock::now() < deadline; next += kTick) {
    const TickReport tick = player.Tick();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result << seconds << ' ' << tick.elapsedBytes << ' ' << std::filesystem::file_size(recording)
           << '\n';
    if (!tick.skipped.empty()) {
      Fail("tracks could not be played:" + Reasons(tick.skipped));
      return 1;
    }
    if (player.PlayedOut() && !outAt) outAt = Clock::now();
    if (outAt && Clock::now() - *outAt > std::chrono::seconds(1)) return 0;
    std::this_thread::sleep_until(next + kTick);
  }
  Fail("the list did not play out in time");
  return 1;
}

// The stretch of the list over which every player's CPU is taken, in seconds from its start.
struct Window {
  double from = 0, to = 0;
  double Minutes() const { return (to - from) / 60.0; }
};

struct CpuFigures {
  double player = 0;  // CPU seconds in the window
  double server = 0;
};

// Runs a command to its end; over the window, the CPU of its process and of the sound server.
CpuFigures RunMeasured(const std::vector<std::string>& command, const std::vector<std::string>& env,
                       const Window& window, const std::vector<pid_t>& server) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const pid_t pid = Spawn(command, env);
  const auto at = [&](double s) {
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  std::this_thread::sleep_until(at(window.from));
  const double player0 = ProcessCpuSeconds(pid), server0 = ServerCpuSeconds(server);
  std::this_thread::sleep_until(at(window.to));
  CpuFigures cpu{ProcessCpuSeconds(pid) - player0, ServerCpuSeconds(server) - server0};
  Await(pid, command.front());
  return cpu;
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// What was heard after each Stop: the last frame of its track in the recording, against the
// position at Stop and against the recording's own length at Stop.
struct StopFigures {
  std::vector<double> afterPosition, afterRecorded;
};

StopFigures MeasureStops(const std::string& recording, const std::string& result, int stops,
                         std::FILE* log) {
  const std::string captured = test::ReadBinaryFile(recording);
  std::ifstream lines(result);
  StopFigures f;
  for (int k = 0; k < stops; ++k) {
    std::uint64_t position = 0, recorded = 0;
    if (!(lines >> position >> recorded)) break;
    const auto last = test::LastHeardFrameOf(captured, kStopIdBase + k);
    if (!last) continue;
    f.afterPosition.push_back(static_cast<double>(last->trackEnd) -
                              static_cast<double>(position / 4));
    f.afterRecorded.push_back(static_cast<double>(last->captureEnd) -
                              static_cast<double>(recorded / 4));
    std::fprintf(log, "Stop %d: %.0f frames after the position, %.0f after the recording\n", k,
                 f.afterPosition.back(), f.afterRecorded.back());
  }
  return f;
}

struct Backend {
  std::string name;       // in the rows, with the server it plays on
  const char* sdlDriver;  // nullptr: SDL_AUDIODRIVER unset, so the libpulse backend plays
};

// Our backends on the server the launcher started: libpulse wherever a PulseAudio server
// answers (PulseAudio's own, or pipewire-pulse), and the player with SDL_AUDIODRIVER naming the
// driver of the server itself, as a gamer may have it set: on PipeWire that is SDL's PipeWire
// driver; on PulseAudio the player keeps its own libpulse stream (SDL's driver could not flush).
std::vector<Backend> BackendsOn(const std::string& server) {
  if (server == "pipewire")
    return {{"libpulse on pipewire-pulse", nullptr}, {"SDL pipewire", "pipewire"}};
  return {{"libpulse on PulseAudio", nullptr},
          {"SDL_AUDIODRIVER=pulseaudio on PulseAudio", "pulseaudio"}};
}

int Benchmark(const std::string& self, double scale, const std::string& logPath) {
  const std::vector<pid_t> server = ServerPids();
  const char* kind = std::getenv("ORVANE_SOUND_SERVER");
  if (std::getenv("PULSE_SERVER") == nullptr || server.empty() || kind == nullptr) {
    std::fprintf(stderr, "no sound server: run this under bench/playback/run.sh\n");
    return 1;
  }
  std::FILE* log = std::fopen(logPath.c_str(), "w");
  if (log == nullptr) log = stderr;
  test::TempDir scratch;
  const std::string game = scratch.path() + "/game";
  const int count = std::max(8, static_cast<int>(66 * scale));
  const int stops = std::max(2, static_cast<int>(5 * scale));
  // The clock's list: three times as long (about three minutes), of the same kind of tracks.
  const int clockCount = 3 * count;

  // 0.5 to 1.4 s each (frame numbers stay exact), some with a partial frame at the end.
  std::vector<IdentifiedTrack> list;
  std::vector<std::string> files;
  std::uint64_t audioBytes = 0, largest = 0, second = 0;
  std::vector<IdentifiedTrack> clockList;
  for (int id = 1; id <= clockCount; ++id) {
    std::uint64_t bytes = (11025 + static_cast<std::uint64_t>(id) * 7919 % 19845) * 4;
    if (id % 4 == 1) bytes += 2;
    clockList.push_back({id, bytes});
    const std::string file = test::WriteIdentifiedTrack(game, NameOf(id), clockList.back());
    if (id > count) continue;
    list.push_back({id, bytes});
    files.push_back(file);
    audioBytes += bytes / 4 * 4;
    if (bytes > largest) {
      second = largest;
      largest = bytes;
    } else if (bytes > second) {
      second = bytes;
    }
  }
  for (int k = 0; k < stops; ++k)
    test::WriteIdentifiedTrack(game, NameOf(kStopIdBase + k), {kStopIdBase + k, kSecond * 13 / 10});
  const double listSeconds = static_cast<double>(audioBytes) / kSecond;
  // Start-up and the drain at the end are left out: for a minute's list, from 5 s to 55 s.
  const Window window{listSeconds * 0.08, listSeconds * 0.87};
  std::fprintf(log, "%d tracks, %.1f s of audio; CPU from %.1f s to %.1f s; %d Stops\n", count,
               listSeconds, window.from, window.to, stops);

  // The server's CPU with only the recorder attached, per second.
  const double idleSeconds = std::min(10.0, window.to - window.from);
  const double serverIdlePerSecond = Record(scratch.path() + "/idle.raw", kQuietRecorderMs, [&] {
    const double before = ServerCpuSeconds(server);
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    return (ServerCpuSeconds(server) - before) / idleSeconds;
  });
  const auto streamCpu = [&](const CpuFigures& cpu) {
    return std::max(0.0, cpu.server - serverIdlePerSecond * (window.to - window.from));
  };

  const std::vector<Backend> backends = BackendsOn(kind);
  std::vector<BoundaryFigures> oursBoundaries;
  std::vector<CpuFigures> oursCpu;
  double peakKiB = 0, baseKiB = 0;
  std::uint64_t played = 0;
  for (const Backend& backend : backends) {
    const std::string recording = scratch.path() + "/ours-" + backend.name + ".raw";
    const std::string result = scratch.path() + "/ours-" + backend.name + ".txt";
    oursCpu.push_back(Record(recording, kQuietRecorderMs, [&] {
      return RunMeasured({self, "--play", game, std::to_string(count), result},
                         EnvironmentWith("SDL_AUDIODRIVER", backend.sdlDriver), window, server);
    }));
    oursBoundaries.push_back(
        bench::MeasureRecording(recording, list, std::string("ours, ") + backend.name, log));
    if (backend.sdlDriver == nullptr) std::ifstream(result) >> played >> peakKiB >> baseKiB;
  }

  const std::vector<std::string> soxCommand = bench::SoxPlayCommand(files);
  const CpuFigures soxCpu = Record(scratch.path() + "/sox.raw", kQuietRecorderMs, [&] {
    return RunMeasured(soxCommand, EnvironmentWith(), window, server);
  });
  const auto sox = bench::MeasureRecording(scratch.path() + "/sox.raw", list, "sox play", log);

  Record(scratch.path() + "/paplay.raw", kQuietRecorderMs, [&] {
    for (const std::string& file : files)
      Await(Spawn({"paplay", "--raw", "--format=s16le", "--rate=22050", "--channels=2", file},
                  EnvironmentWith()),
            "paplay");
    return 0;
  });
  const auto paplay = bench::MeasureRecording(scratch.path() + "/paplay.raw", list, "paplay", log);

  std::vector<StopFigures> oursStops;
  for (const Backend& backend : backends) {
    const std::string recording = scratch.path() + "/stops-" + backend.name + ".raw";
    const std::string result = scratch.path() + "/stops-" + backend.name + ".txt";
    Record(recording, 10, [&] {
      Await(Spawn({self, "--stops", game, std::to_string(stops), recording, result},
                  EnvironmentWith("SDL_AUDIODRIVER", backend.sdlDriver)),
            "the Stop run");
      return 0;
    });
    std::fprintf(log, "Stops, %s:\n", backend.name.c_str());
    oursStops.push_back(MeasureStops(recording, result, stops, log));
  }
  // The caption against what was heard, at every tick of the clock's list, on libpulse.
  std::vector<double> clockAhead;
  double clockSeconds = 0;
  {
    const std::string recording = scratch.path() + "/clock.raw";
    const std::string result = scratch.path() + "/clock.txt";
    Record(recording, kClockRecorderMs, [&] {
      Await(Spawn({self, "--clock", game, std::to_string(clockCount), recording, result},
                  EnvironmentWith("SDL_AUDIODRIVER", nullptr)),
            "the clock run");
      return 0;
    });
    std::vector<test::ClockSample> samples;
    std::ifstream lines(result);
    for (test::ClockSample s; lines >> s.seconds >> s.positionBytes >> s.recordedBytes;)
      samples.push_back(s);
    clockAhead = test::ClockAheadMs(test::ReadBinaryFile(recording), clockList, samples);
    for (const IdentifiedTrack& t : clockList)
      clockSeconds += double(t.byteLength / 4) / kSampleRate;
    std::fprintf(log, "the clock at every tick (ms ahead of what was heard):");
    for (std::size_t i = 0; i < clockAhead.size(); ++i)
      std::fprintf(log, "%s%.0f", i % 20 == 0 ? "\n  " : " ", clockAhead[i]);
    std::fprintf(log, "\n");
  }
  if (log != stderr) std::fclose(log);

  using bench::Goal;
  using bench::PrintRow;
  using bench::Ratio;
  const std::string boundaries = std::to_string(oursBoundaries[0].boundaries) + " boundaries";
  const std::string zero = "0 + 0 at every boundary";
  const double minutes = window.Minutes();
  const std::string stretch = Format("%.0f", window.to - window.from) + " s of a " +
                              Format("%.0f", listSeconds) + " s list";
  for (std::size_t b = 0; b < backends.size(); ++b) {
    const std::string who = "playback (" + backends[b].name + "): ";
    const BoundaryFigures& ours = oursBoundaries[b];
    if (b == 0)
      PrintRow(who + "frames inserted + lost per track boundary (" + boundaries + ")",
               Describe(ours), "paplay per track: " + Describe(paplay),
               Ratio(static_cast<double>(ours.totalAbs), static_cast<double>(paplay.totalAbs)),
               Goal(zero, Seamless(ours)));
    PrintRow(who + "frames inserted + lost per track boundary (" + boundaries + ")", Describe(ours),
             "sox play, one command: " + Describe(sox),
             Ratio(static_cast<double>(ours.totalAbs), static_cast<double>(sox.totalAbs)),
             Goal(zero, Seamless(ours)));
  }
  // The libpulse backend is to cost at most 0.3x sox, the SDL path no more than sox; on the
  // server, every stream at most what sox's costs it.
  for (std::size_t b = 0; b < backends.size(); ++b) {
    const std::string who = "playback (" + backends[b].name + "): ";
    const bool libpulse = backends[b].sdlDriver == nullptr;
    const double most = libpulse ? 0.3 : 1.0;
    PrintRow(who + "CPU seconds per minute, same steady-state window (" + stretch + ")",
             Format("%.3f s", oursCpu[b].player / minutes),
             "sox play: " + Format("%.3f s", soxCpu.player / minutes),
             Ratio(oursCpu[b].player, soxCpu.player),
             Goal(Format("at most %.2fx sox", most), oursCpu[b].player <= most * soxCpu.player));
    const double ours = streamCpu(oursCpu[b]), theirs = streamCpu(soxCpu);
    PrintRow(who + "sound server's CPU per minute for the stream, same window",
             Format("%.3f s", ours / minutes),
             "for sox play's: " + Format("%.3f s", theirs / minutes), Ratio(ours, theirs),
             Goal("at most sox's", ours <= theirs));
  }
  // Short tracks: the growth is small against the libraries' own memory (bench/memory plays
  // large ones).
  PrintRow("playback (" + backends[0].name + "): memory growth while playing (peak resident " +
               bench::Mebibytes(peakKiB * 1024) + ")",
           bench::Mebibytes((peakKiB - baseKiB) * 1024),
           "two largest tracks: " + bench::Mebibytes(static_cast<double>(largest + second)),
           Ratio(peakKiB - baseKiB, static_cast<double>(largest + second) / 1024));
  const double limit = kSampleRate * 0.05;
  const std::string limitText = "50 ms = " + Format("%.0f frames", limit);
  for (std::size_t b = 0; b < backends.size(); ++b) {
    const std::string who = "playback (" + backends[b].name + "): ";
    const StopFigures& f = oursStops[b];
    if (f.afterPosition.empty()) {
      PrintRow(who + "frames heard after Stop", "nothing of the Stopped tracks heard", "", "-");
      continue;
    }
    const double worst = *std::max_element(f.afterPosition.begin(), f.afterPosition.end());
    PrintRow(who + "frames heard after Stop, past the position (worst of " +
                 std::to_string(f.afterPosition.size()) + ")",
             Format("%.0f frames", worst) + " = " + bench::Milliseconds(worst / kSampleRate),
             limitText, Ratio(worst, limit), Goal("at most 50 ms", worst <= limit));
    const double tail = *std::max_element(f.afterRecorded.begin(), f.afterRecorded.end());
    PrintRow(who + "music recorded after Stop, by the recording's clock (worst, approx.)",
             Format("%.0f frames", tail) + " = " + bench::Milliseconds(tail / kSampleRate),
             limitText, Ratio(tail, limit), Goal("at most 50 ms", tail <= limit));
  }
  {
    const test::ClockFigures clock = test::Summarise(clockAhead);
    const bool met = !clockAhead.empty() && clock.worstMs <= 50 && clock.aheadMs <= 100;
    PrintRow("playback (" + backends[0].name + "): the caption against what was heard, " +
                 std::to_string(clockAhead.size()) + " ticks of a " + Format("%.0f", clockSeconds) +
                 " s list",
             Format("worst %.0f ms off", clock.worstMs) + Format(", %.0f ms ahead", clock.aheadMs) +
                 Format(", %.0f ms behind", clock.behindMs),
             "50 ms off, 100 ms ahead", Ratio(clock.worstMs, 50),
             Goal("within 50 ms, never 100 ms ahead", met));
  }
  std::printf("playback: %d tracks, %.1f s of audio per player; %.1f s played by ours\n", count,
              listSeconds, static_cast<double>(played) / kSecond);
  return 0;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "1";
    if (mode == "--play" && argc == 5)
      return orvane::PlayChild(argv[2], std::atoi(argv[3]), argv[4]);
    if (mode == "--clock" && argc == 6)
      return orvane::ClockChild(argv[2], std::atoi(argv[3]), argv[4], argv[5]);
    if (mode == "--stops" && argc == 6)
      return orvane::StopsChild(argv[2], std::atoi(argv[3]), argv[4], argv[5]);
    const std::string logPath = argc > 2 ? argv[2] : "/dev/null";
    return orvane::Benchmark(argv[0], std::atof(mode.c_str()), logPath);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "playback benchmark: %s\n", e.what());
    return 1;
  }
}
