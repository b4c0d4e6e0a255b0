#pragma once
// What the benchmark programs share (their scratch folder is the tests' own TempDir): timing of
// external commands, and the one line format in which every benchmark hands a row of the final
// table to bench/run.sh:
//   ROW <tab> what is measured <tab> ours <tab> what it is set against <tab> ratio [<tab> goal]
// A goal, where a row has one, says what the figure should be and whether this run met it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace orvane::bench {

inline double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Runs a command (found on PATH) with its output thrown away and waits for it; the wall time.
inline double TimeCommand(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot run " + command.front());
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(command.front() + " failed");
  return Seconds(end - start);
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

inline std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  return text;
}

inline std::string Mebibytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  return text;
}

// The goal cell of a row: what the figure should be, then whether it is.
inline std::string Goal(const std::string& text, bool met) {
  return text + (met ? ": met" : ": NOT met");
}

inline std::string Ratio(double ours, double against) {
  if (against == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", ours / against);
  return text;
}

inline void PrintRow(const std::string& what, const std::string& ours, const std::string& against,
                     const std::string& ratio, const std::string& goal = {}) {
  std::printf("ROW\t%s\t%s\t%s\t%s\t%s\n", what.c_str(), ours.c_str(), against.c_str(),
              ratio.c_str(), goal.c_str());
  std::fflush(stdout);
}

inline void PrintRow(const std::string& what, const std::string& ours, const std::string& against,
                     double ratio, const std::string& goal = {}) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", ratio);
  PrintRow(what, ours, against, std::string(text), goal);
}

}  // namespace orvane::bench
