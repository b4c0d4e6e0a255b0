/*
 * Runs a program with its output sent to two files in a temporary directory and learns of its end
 * through waitpid. Running collects the exit status once and records that in ended_. ExitCode and
 * Stop both ask Running first, so neither waits for nor signals a PID that has already been
 * collected.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/identified_tracks.h"

extern char** environ;

namespace orvane::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = dir_.At("stdout");
  const std::string err = dir_.At("stderr");
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  // These pointers refer to the strings held in args, so args must be complete before the loop and
  // must outlive the spawn call. The closing null marks the end of the list.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  Stop();
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || ended_) return false;
  int status = 0;
  const pid_t result = waitpid(pid_, &status, WNOHANG);
  if (result == 0) return true;
  // From here on the PID is left alone, because the system may give a collected PID to another
  // process.
  ended_ = true;
  status_ = result == pid_ ? status : 0;
  return false;
}

std::optional<int> ChildProcess::ExitCode() {
  // Running has to come first, since it is the call that fetches the status; ended_ and status_
  // are only meaningful after it.
  if (Running() || !ended_ || !WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

void ChildProcess::Stop() {
  if (!Running()) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!Running()) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  ended_ = true;
  status_ = status;
}

std::string ChildProcess::Output() const {
  return started() ? ReadBinaryFile(dir_.At("stdout")) : "";
}

std::string ChildProcess::Errors() const {
  return started() ? ReadBinaryFile(dir_.At("stderr")) : "";
}

}  // namespace orvane::test
