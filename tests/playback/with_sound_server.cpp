// Runs a command against a private sound server of the kind named first (pulseaudio, pipewire
// or pipewire-only; see support/sound_server.h), and stops the server by its process ids when
// the command ends, whatever happens. The command's clients are pointed at the server alone;
// ORVANE_SOUND_SERVER names its kind and ORVANE_SOUND_SERVER_PIDS lists its processes, for a
// test that kills it. Exits 77 (skipped), with one line saying so, when the kind's programs are
// not installed.
//   with_sound_server <kind> <command> [args...]

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/sound_server.h"

extern char** environ;

namespace {

constexpr int kSkipped = 77;

}  // namespace

int main(int argc, char** argv) {
  using orvane::test::SoundServer;
  const auto kind = argc >= 3 ? orvane::test::SoundServerKindNamed(argv[1]) : std::nullopt;
  if (!kind) {
    std::fprintf(stderr, "usage: %s <pulseaudio|pipewire|pipewire-only> <command> [args...]\n",
                 argv[0]);
    return 2;
  }
  if (const std::string missing = SoundServer::Missing(*kind); !missing.empty()) {
    std::printf("SKIPPED: %s\n", missing.c_str());
    return kSkipped;
  }
  SoundServer server(*kind);
  std::string why;
  if (!server.Start(why)) {
    std::printf("%s\n", why.c_str());
    return 1;
  }
  std::string pids;
  for (pid_t pid : server.Pids()) pids += (pids.empty() ? "" : " ") + std::to_string(pid);
  setenv("ORVANE_SOUND_SERVER_PIDS", pids.c_str(), 1);

  pid_t child = 0;
  if (posix_spawnp(&child, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::printf("cannot run %s\n", argv[2]);
    return 1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%s\n", server.Logs().c_str());
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
