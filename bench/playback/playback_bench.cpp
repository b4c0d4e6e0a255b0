// Playback through a real sound server, set against the standard players: the same list of
// identified tracks is played by our feeder, by paplay once per track and by sox's play with
// all tracks on one command line, each recorded from the null sink's monitor; then the
// boundaries are measured frame by frame. Also our CPU time and memory while playing, and how
// much is heard after Stop. Run under bench/playback/run.sh, which provides the server.
//
//   playback_bench <scale>                       the whole benchmark; prints ROW lines
//   playback_bench --play <game> <n> <result>    (child) plays tst_001..n with the feeder
//   playback_bench --stops <game> <k> <recording> <result>   (child) k Stops mid-track
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "playback/feeder.h"
#include "support/bench_support.h"
#include "support/identified_tracks.h"
#include "support/monitor_recorder.h"

namespace orvane {
namespace {

using test::IdentifiedTrack;

constexpr std::uint64_t kSecond = kBytesPerSecond;
constexpr int kStopIdBase = 1000;

// List tracks are tst_001, tst_002, ...; the tracks that are stopped, stp_1000, stp_1001, ...
std::string NameOf(int id) {
  char name[16];
  std::snprintf(name, sizeof name, id >= kStopIdBase ? "stp_%d" : "tst_%03d", id);
  return name;
}

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

double SelfCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

// A field of /proc/self/status in KiB: VmRSS (resident now) or VmHWM (the peak so far).
long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return 0;
}

// Ticks as the window runs them: every 100 ms, the position first, then the feed step.
template <typename Done>
void Tick(FeederState& state, const std::vector<TrackName>& list, const GameFolder& game,
          WaveOut& device, Done done) {
  while (!done()) {
    device.Position();
    FeedStep(state, list, game, device);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

int PlayChild(const std::string& gamePath, int count, const std::string& resultPath) {
  WaveOut device;
  if (!device.Open()) {
    std::fprintf(stderr, "cannot open the device: %s\n", device.LastError().c_str());
    return 1;
  }
  const GameFolder game(gamePath);
  std::vector<TrackName> list;
  for (int id = 1; id <= count; ++id) list.push_back(NameOf(id));
  FeederState state;
  const long baseKiB = StatusKiB("VmRSS");
  const double cpuBefore = SelfCpuSeconds();
  StartPlayback(state);
  Tick(state, list, game, device, [&] {
    return static_cast<std::size_t>(state.NextTrack) >= list.size() && state.Header1.IsDone() &&
           state.Header2.IsDone();
  });
  const double cpu = SelfCpuSeconds() - cpuBefore;
  const std::uint64_t played = device.Position();
  StopPlayback(state, device);
  device.Close();
  std::ofstream(resultPath) << cpu << ' ' << played << ' ' << StatusKiB("VmHWM") << ' ' << baseKiB
                            << '\n';
  return 0;
}

int StopsChild(const std::string& gamePath, int stops, const std::string& recording,
               const std::string& resultPath) {
  WaveOut device;
  if (!device.Open()) {
    std::fprintf(stderr, "cannot open the device: %s\n", device.LastError().c_str());
    return 1;
  }
  const GameFolder game(gamePath);
  std::ofstream result(resultPath);
  for (int k = 0; k < stops; ++k) {
    const std::vector<TrackName> list = {NameOf(kStopIdBase + k)};
    FeederState state;
    StartPlayback(state);
    std::uint64_t position = 0;
    Tick(state, list, game, device, [&] { return (position = device.Position()) >= kSecond / 2; });
    // What the recording holds at the moment of Stop: its own sample clock.
    const std::uint64_t recorded = std::filesystem::file_size(recording);
    StopPlayback(state, device);
    result << position << ' ' << recorded << '\n';
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  return 0;
}

struct ChildResult {
  double cpuSeconds = 0;
  double audioSeconds = 0;
};

// Runs a command and waits for it; its CPU time (user and system) from the kernel.
double RunForCpu(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot run " + command.front());
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(command.front() + " failed");
  return CpuSeconds(usage);
}

struct BoundaryFigures {
  std::size_t boundaries = 0, missing = 0;
  double meanInserted = 0, meanLost = 0;
  std::int64_t maxInserted = 0, maxLost = 0, minInserted = 0;
  std::int64_t totalAbs = 0;
};

BoundaryFigures Measure(const std::string& recording, const std::vector<IdentifiedTrack>& list,
                        const std::string& who, std::FILE* log) {
  const std::string captured = test::ReadBinaryFile(recording);
  BoundaryFigures f;
  std::fprintf(log, "%s: %zu bytes recorded\n", who.c_str(), captured.size());
  for (const auto& b : test::MeasureBoundaries(captured, list)) {
    ++f.boundaries;
    if (!b.found) {
      ++f.missing;
      continue;
    }
    std::fprintf(log, "  after entry %2zu: %6lld inserted, %6lld lost\n", b.index,
                 static_cast<long long>(b.insertedFrames), static_cast<long long>(b.lostFrames));
    f.meanInserted += b.insertedFrames;
    f.meanLost += b.lostFrames;
    f.maxInserted = std::max(f.maxInserted, b.insertedFrames);
    f.minInserted = std::min(f.minInserted, b.insertedFrames);
    f.maxLost = std::max(f.maxLost, b.lostFrames);
    f.totalAbs += std::abs(b.insertedFrames) + std::abs(b.lostFrames);
  }
  const std::size_t found = f.boundaries - f.missing;
  if (found > 0) {
    f.meanInserted /= static_cast<double>(found);
    f.meanLost /= static_cast<double>(found);
  }
  return f;
}

std::string Describe(const BoundaryFigures& f) {
  char text[160];
  std::snprintf(text, sizeof text, "%.0f ins + %.0f lost avg, max %lld + %lld", f.meanInserted,
                f.meanLost, static_cast<long long>(f.maxInserted),
                static_cast<long long>(f.maxLost));
  std::string s = text;
  if (f.minInserted < 0) s += " (overlaps)";
  if (f.missing > 0) s += ", " + std::to_string(f.missing) + " not heard";
  return s;
}

void Row(const std::string& what, const std::string& ours, const std::string& against,
         double oursValue, double againstValue) {
  char ratio[32] = "-";
  if (againstValue != 0) std::snprintf(ratio, sizeof ratio, "%.2fx", oursValue / againstValue);
  std::printf("ROW\t%s\t%s\t%s\t%s\n", what.c_str(), ours.c_str(), against.c_str(), ratio);
  std::fflush(stdout);
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void Record(const std::string& path, const std::function<void()>& play) {
  test::MonitorRecorder recorder(path);
  if (!recorder.WaitUntilRecording(std::chrono::seconds(60)))
    throw std::runtime_error("parec did not start recording");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  play();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  recorder.Stop();
}

int Benchmark(const std::string& self, double scale, const std::string& logPath) {
  if (std::getenv("PULSE_SERVER") == nullptr) {
    std::fprintf(stderr, "no PulseAudio server: run this under bench/playback/run.sh\n");
    return 1;
  }
  std::FILE* log = std::fopen(logPath.c_str(), "w");
  if (log == nullptr) log = stderr;
  bench::ScratchFolder scratch;
  const std::string game = scratch.path() + "/game";
  const int count = std::max(4, static_cast<int>(20 * scale));
  const int stops = std::max(2, static_cast<int>(5 * scale));

  // 0.3 to 1 s each, some with a partial frame at the end: the shapes of a real list.
  std::vector<IdentifiedTrack> list;
  std::vector<std::string> files;
  std::uint64_t audioBytes = 0, largest = 0, second = 0;
  for (int id = 1; id <= count; ++id) {
    std::uint64_t bytes = (6615 + static_cast<std::uint64_t>(id) * 7919 % 15435) * 4;
    if (id % 4 == 1) bytes += 2;
    list.push_back({id, bytes});
    files.push_back(test::WriteIdentifiedTrack(game, NameOf(id), list.back()));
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
  const double minutes = static_cast<double>(audioBytes) / kSecond / 60.0;
  std::fprintf(log, "%d tracks, %.1f s of audio; %d Stops\n", count, minutes * 60, stops);

  // Ours, in a process of its own so that its CPU time and memory are its alone.
  const std::string oursResult = scratch.path() + "/ours.txt";
  Record(scratch.path() + "/ours.raw", [&] {
    RunForCpu({self, "--play", game, std::to_string(count), oursResult});
  });
  double oursCpu = 0, peakKiB = 0, baseKiB = 0;
  std::uint64_t played = 0;
  std::ifstream(oursResult) >> oursCpu >> played >> peakKiB >> baseKiB;
  const auto ours = Measure(scratch.path() + "/ours.raw", list, "ours", log);

  double paplayCpu = 0;
  Record(scratch.path() + "/paplay.raw", [&] {
    for (const std::string& file : files)
      paplayCpu +=
          RunForCpu({"paplay", "--raw", "--format=s16le", "--rate=22050", "--channels=2", file});
  });
  const auto paplay = Measure(scratch.path() + "/paplay.raw", list, "paplay", log);

  double soxCpu = 0;
  Record(scratch.path() + "/sox.raw", [&] {
    std::vector<std::string> command = {"play", "-q"};
    for (const std::string& file : files)
      for (const char* arg : {"-t", "raw", "-r", "22050", "-e", "signed-integer", "-b", "16", "-c",
                              "2", "-L", file.c_str()})
        command.push_back(arg);
    soxCpu = RunForCpu(command);
  });
  const auto sox = Measure(scratch.path() + "/sox.raw", list, "sox play", log);

  // Stops: the last frame heard against the position at Stop, and against the recording's own
  // length at Stop (everything still on its way to the speaker at that moment).
  const std::string stopsRecording = scratch.path() + "/stops.raw";
  const std::string stopsResult = scratch.path() + "/stops.txt";
  Record(stopsRecording, [&] {
    RunForCpu({self, "--stops", game, std::to_string(stops), stopsRecording, stopsResult});
  });
  const std::string captured = test::ReadBinaryFile(stopsRecording);
  std::ifstream stopLines(stopsResult);
  std::vector<double> afterPosition, afterRecorded;
  for (int k = 0; k < stops; ++k) {
    std::uint64_t position = 0, recorded = 0;
    stopLines >> position >> recorded;
    const int id = kStopIdBase + k;
    // The last frame of this Stop's track in the recording.
    for (std::uint64_t i = captured.size() / 4; i-- > 0;) {
      const auto left =
          static_cast<std::int16_t>(static_cast<std::uint8_t>(captured[i * 4]) |
                                    static_cast<std::uint8_t>(captured[i * 4 + 1]) << 8);
      if (left != id) continue;
      const auto right =
          static_cast<std::int16_t>(static_cast<std::uint8_t>(captured[i * 4 + 2]) |
                                    static_cast<std::uint8_t>(captured[i * 4 + 3]) << 8);
      afterPosition.push_back(static_cast<double>(right) - static_cast<double>(position / 4));
      afterRecorded.push_back(static_cast<double>(i + 1) - static_cast<double>(recorded / 4));
      std::fprintf(log, "Stop %d: %.0f frames after the position, %.0f after the recording\n", k,
                   afterPosition.back(), afterRecorded.back());
      break;
    }
  }
  if (log != stderr) std::fclose(log);

  const std::string boundaries = std::to_string(ours.boundaries) + " boundaries";
  Row("playback: frames inserted + lost per track boundary (" + boundaries + ")", Describe(ours),
      "paplay per track: " + Describe(paplay), static_cast<double>(ours.totalAbs),
      static_cast<double>(paplay.totalAbs));
  Row("playback: frames inserted + lost per track boundary (" + boundaries + ")", Describe(ours),
      "sox play, one command: " + Describe(sox), static_cast<double>(ours.totalAbs),
      static_cast<double>(sox.totalAbs));
  Row("playback: CPU seconds per minute of playback", Format("%.3f s", oursCpu / minutes),
      "paplay: " + Format("%.3f s", paplayCpu / minutes) +
          ", sox play: " + Format("%.3f s", soxCpu / minutes),
      oursCpu, paplayCpu);
  // Short tracks: the growth is small against the libraries' own memory (bench/memory plays
  // large ones).
  Row("playback: memory growth while playing (peak resident " + bench::Mebibytes(peakKiB * 1024) +
          ")",
      bench::Mebibytes((peakKiB - baseKiB) * 1024),
      "two largest tracks: " + bench::Mebibytes(static_cast<double>(largest + second)),
      peakKiB - baseKiB, static_cast<double>(largest + second) / 1024);
  const double goal = kSampleRate * 0.05;
  if (!afterPosition.empty()) {
    const double worst = *std::max_element(afterPosition.begin(), afterPosition.end());
    Row("playback: frames heard after Stop, past the position (worst of " +
            std::to_string(afterPosition.size()) + ")",
        Format("%.0f frames", worst) + " = " + bench::Milliseconds(worst / kSampleRate),
        "goal: 50 ms = " + Format("%.0f frames", goal), worst, goal);
    const double tail = *std::max_element(afterRecorded.begin(), afterRecorded.end());
    Row("playback: music recorded after Stop, by the recording's clock (worst, approx.)",
        Format("%.0f frames", tail) + " = " + bench::Milliseconds(tail / kSampleRate),
        "goal: 50 ms = " + Format("%.0f frames", goal), tail, goal);
  }
  std::printf("playback: %d tracks, %.1f s of audio per player; %.1f s played by ours\n", count,
              minutes * 60, static_cast<double>(played) / kSecond);
  return 0;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "1";
    if (mode == "--play" && argc == 5)
      return orvane::PlayChild(argv[2], std::atoi(argv[3]), argv[4]);
    if (mode == "--stops" && argc == 6)
      return orvane::StopsChild(argv[2], std::atoi(argv[3]), argv[4], argv[5]);
    const std::string logPath = argc > 2 ? argv[2] : "/dev/null";
    return orvane::Benchmark(argv[0], std::atof(mode.c_str()), logPath);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "playback benchmark: %s\n", e.what());
    return 1;
  }
}
