#include "playback/pipewire_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace orvane {

namespace {

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::optional<std::string> PipeWireSocketPath() {
  const char* remote = Variable("PIPEWIRE_REMOTE");
  const std::string name = remote != nullptr ? remote : "pipewire-0";
  if (name.front() == '/') return name;
  const char* folder = Variable("PIPEWIRE_RUNTIME_DIR");
  if (folder == nullptr) folder = Variable("XDG_RUNTIME_DIR");
  if (folder == nullptr) return std::nullopt;
  return std::string(folder) + "/" + name;
}

std::optional<pid_t> ListeningPid(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Never waits: a server that has stopped accepting fills its backlog, and a blocking connect
  // would then wait with it; one that cannot be reached at once does not count as listening.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  std::optional<pid_t> pid;
  ucred peer{};
  socklen_t size = sizeof peer;
  // The credentials of a listening socket's peer are those of the process that listens.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
    pid = peer.pid;
  close(fd);
  return pid;
}

}  // namespace orvane
