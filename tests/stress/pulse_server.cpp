/*
 * Runs a private PulseAudio server with a null sink as a child process and kills it when the
 * object is destroyed. The constructor points this process's environment at the runtime folder, so
 * the server, pactl and later clients meet at the same socket. Start stores the child in pid_ and
 * waits until it answers; Kill and a failed start set pid_ back to -1.
 */
#include "pulse_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace orvane::test {

namespace {

bool OnPath(const char* tool) {
  const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace

PulseServer::PulseServer() {
  const std::string& dir = runtime_.path();
  // Everything a client or the server would look up lives in the runtime folder.
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  setenv("PULSE_RUNTIME_PATH", dir.c_str(), 1);
  setenv("PULSE_STATE_PATH", (dir + "/state").c_str(), 1);
  // Without this, a client that finds no server could start one of its own, even the pactl calls
  // that Start polls with. The temporary stream closes the file at the end of the statement.
  std::ofstream(dir + "/client.conf") << "autospawn = no\n";
  setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + dir + "/native").c_str(), 1);
}

PulseServer::~PulseServer() {
  Kill();
}

bool PulseServer::Available() {
  return OnPath("pulseaudio") && OnPath("pactl");
}

bool PulseServer::Start(std::string& why) {
  const std::string& dir = runtime_.path();
  const std::string log = "--log-target=file:" + dir + "/server.log";
  const std::string socket =
      "module-native-protocol-unix socket=" + dir + "/native auth-anonymous=1";
  // With -n the default script is skipped, so just the two modules named here are loaded. Staying
  // in the foreground keeps the server our direct child, which waitpid and Kill rely on.
  std::vector<std::string> args{"pulseaudio",
                                "-n",
                                "--daemonize=no",
                                "--system=false",
                                "--exit-idle-time=-1",
                                "--use-pid-file=no",
                                "--disallow-exit",
                                log,
                                "--log-level=error",
                                "-L",
                                "module-null-sink sink_name=orvane_stress rate=22050 "
                                "format=s16le channels=2",
                                "-L",
                                socket};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The server runs as root here like the tests; it must be told that is meant.
  std::string home = "HOME=" + dir;
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("HOME=", 0) != 0) env.push_back(*e);
  env.push_back(home.data());
  env.push_back(nullptr);
  if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), env.data()) != 0) {
    pid_ = -1;
    why = "pulseaudio could not be started";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // A successful spawn does not mean the socket is ready, so an answer to pactl is what counts.
    if (std::system("pactl info >/dev/null 2>&1") == 0) return true;
    int status = 0;
    // Zero means the child still runs. Once it is reaped its number may be reused, so pid_ is
    // cleared before Kill could signal a stranger.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why = "the PulseAudio server ended at start; see " + dir + "/server.log";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  why = "the PulseAudio server did not answer within 60 s";
  Kill();
  return false;
}

void PulseServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

// Counts one line per sink input; a list that cannot be read also gives 0.
int PulseServer::PlayingStreams() const {
  FILE* list = popen("pactl list short sink-inputs 2>/dev/null", "r");
  if (list == nullptr) return 0;
  int lines = 0;
  for (int c; (c = std::fgetc(list)) != EOF;)
    if (c == '\n') ++lines;
  pclose(list);
  return lines;
}

}  // namespace orvane::test
