/*
 * Runs a recording program as a child process and follows it through the size of the file it
 * writes. The constructor chooses parec or pw-record from the sound server in the environment, so
 * that server's variables must be set first. A nonzero pid_ means a child still to be waited for;
 * whoever reaps it sets pid_ back to 0, so that no later signal goes to a process that reuses the
 * id.
 */
#include "support/monitor_recorder.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "support/sound_server.h"

extern char** environ;

namespace orvane::test {

MonitorRecorder::MonitorRecorder(const std::string& path, std::optional<int> latencyMs)
    : path_(path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::optional<SoundServerKind> server = CurrentSoundServer();
  const bool pipeWire = server && *server != SoundServerKind::kPulseAudio;
  // With no latency given, PipeWire with or without its PulseAudio server gets "100", anything
  // else "10".
  const std::string latency = std::to_string(latencyMs.value_or(pipeWire ? 100 : 10));
  std::vector<std::string> args;
  if (server == SoundServerKind::kPipeWireOnly) {
    args = {"pw-record",
            std::string("--target=") + kTestSinkName,
            "--properties={ stream.capture.sink = true }",
            "--format=s16",
            "--rate=22050",
            "--channels=2",
            "--latency=" + latency + "ms",
            path};
  } else {
    // parec writes its samples to standard output, so descriptor 1 becomes the file; pw-record is
    // given the path instead.
    posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args = {"parec",        "--device=@DEFAULT_MONITOR@", "--format=s16le", "--rate=22050",
            "--channels=2", "--latency-msec=" + latency};
  }
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t realTime;
  posix_spawnattr_init(&realTime);
  posix_spawnattr_setflags(&realTime, POSIX_SPAWN_SETSCHEDULER);
  posix_spawnattr_setschedpolicy(&realTime, SCHED_FIFO);
  const sched_param priority{kRealTimePriority};
  posix_spawnattr_setschedparam(&realTime, &priority);
  // Real-time scheduling may be refused, so a failed first spawn is tried again with ordinary
  // scheduling.
  if (posix_spawnp(&pid_, argv[0], &actions, &realTime, argv.data(), environ) != 0 &&
      posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid_ = 0;
  posix_spawnattr_destroy(&realTime);
  posix_spawn_file_actions_destroy(&actions);
}

MonitorRecorder::~MonitorRecorder() {
  Stop();
}

bool MonitorRecorder::Running() {
  // waitpid() gives 0 while the child runs; once it has ended, this call also reaps it.
  return pid_ != 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

bool MonitorRecorder::WaitUntilRecording(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (Running()) {
    if (BytesSoFar() > 0) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = 0;
  return false;
}

std::uint64_t MonitorRecorder::BytesSoFar() const {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path_, ec);
  // A file that does not exist yet counts as 0 bytes.
  return ec ? 0 : size;
}

void MonitorRecorder::Stop() {
  if (pid_ == 0) return;
  kill(pid_, SIGINT);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

}  // namespace orvane::test
