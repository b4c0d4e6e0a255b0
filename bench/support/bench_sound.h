#pragma once
// What the benchmarks that play through a real sound server share: the players they run as child
// processes, the recording of the null sink's monitor while one plays, and the figures of what
// was heard at each boundary between tracks (support/identified_tracks.h). Needs the tests'
// support library (the recorder and the identified tracks).

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/identified_tracks.h"
#include "support/monitor_recorder.h"

extern char** environ;

namespace orvane::bench {

// The current environment, with one variable set (or, with nullptr, removed) when named.
inline std::vector<std::string> EnvironmentWith(const std::string& name = {},
                                                const char* value = nullptr) {
  std::vector<std::string> env;
  const std::string prefix = name + "=";
  for (char** e = environ; *e != nullptr; ++e)
    if (name.empty() || std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.push_back(*e);
  if (!name.empty() && value != nullptr) env.push_back(prefix + value);
  return env;
}

inline pid_t Spawn(const std::vector<std::string>& command, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
    throw std::runtime_error("cannot run " + command.front());
  return pid;
}

inline void Await(pid_t pid, const std::string& what) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(what + " failed");
}

// sox's play with every file of the list on one command line, in the tracks' format.
inline std::vector<std::string> SoxPlayCommand(const std::vector<std::string>& files) {
  std::vector<std::string> command = {"play", "-q"};
  for (const std::string& file : files)
    for (const char* arg : {"-t", "raw", "-r", "22050", "-e", "signed-integer", "-b", "16", "-c",
                            "2", "-L", file.c_str()})
      command.push_back(arg);
  return command;
}

// One recording of the monitor: where it goes, and how often the server hands the recorder what
// it recorded (none: the tests' own; see support/monitor_recorder.h).
struct Recording {
  std::string path;
  std::optional<int> latencyMs;
};

// Records the monitor into every one of `recordings` at once while `play` runs, with a little
// silence on either side.
template <typename Play>
auto RecordAll(const std::vector<Recording>& recordings, Play play) {
  std::vector<std::unique_ptr<test::MonitorRecorder>> recorders;
  for (const Recording& r : recordings)
    recorders.push_back(std::make_unique<test::MonitorRecorder>(r.path, r.latencyMs));
  for (auto& recorder : recorders)
    if (!recorder->WaitUntilRecording(std::chrono::seconds(60)))
      throw std::runtime_error("the recorder did not start recording");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto result = play();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  for (auto& recorder : recorders) recorder->Stop();
  return result;
}

template <typename Play>
auto Record(const std::string& path, int latencyMs, Play play) {
  return RecordAll({{path, latencyMs}}, play);
}

struct BoundaryFigures {
  std::size_t boundaries = 0, missing = 0;
  double meanInserted = 0, meanLost = 0;
  std::int64_t maxInserted = 0, maxLost = 0, minInserted = 0;
  std::int64_t totalAbs = 0;
};

// The figures of a recording's boundaries; each found one is written to the log.
inline BoundaryFigures Summarize(const std::vector<test::BoundaryReport>& reports, std::FILE* log) {
  BoundaryFigures f;
  for (const test::BoundaryReport& b : reports) {
    ++f.boundaries;
    if (!b.found) {
      ++f.missing;
      continue;
    }
    std::fprintf(log, "  after entry %3zu: %6lld inserted, %6lld lost\n", b.index,
                 static_cast<long long>(b.insertedFrames), static_cast<long long>(b.lostFrames));
    f.meanInserted += static_cast<double>(b.insertedFrames);
    f.meanLost += static_cast<double>(b.lostFrames);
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

inline BoundaryFigures MeasureRecording(const std::string& recording,
                                        const std::vector<test::IdentifiedTrack>& list,
                                        const std::string& who, std::FILE* log) {
  const std::string captured = test::ReadBinaryFile(recording);
  std::fprintf(log, "%s: %zu bytes recorded\n", who.c_str(), captured.size());
  return Summarize(test::MeasureBoundaries(captured, list), log);
}

inline std::string Describe(const BoundaryFigures& f) {
  char text[160];
  std::snprintf(text, sizeof text, "%.0f ins + %.0f lost avg, max %lld + %lld", f.meanInserted,
                f.meanLost, static_cast<long long>(f.maxInserted),
                static_cast<long long>(f.maxLost));
  std::string s = text;
  if (f.minInserted < 0) s += " (overlaps)";
  if (f.missing > 0) s += ", " + std::to_string(f.missing) + " not heard";
  return s;
}

inline bool Seamless(const BoundaryFigures& f) {
  return f.missing == 0 && f.totalAbs == 0;
}

}  // namespace orvane::bench
