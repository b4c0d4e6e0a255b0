#pragma once
// Who answers on the socket a PipeWire client connects to. SDL's PipeWire driver does not say
// when its server went away (its callback just stops coming), so the SDL backend asks the
// socket itself whether the server it opened on is still there.

#include <sys/types.h>

#include <optional>
#include <string>

namespace orvane {

// The socket libpipewire connects to: PIPEWIRE_REMOTE (an absolute path, or a name, by default
// "pipewire-0") in PIPEWIRE_RUNTIME_DIR, else XDG_RUNTIME_DIR. None when neither folder is set.
std::optional<std::string> PipeWireSocketPath();

// The process id of the server listening on `socketPath`; none when nothing answers there, or
// when its server has stopped taking connections. Returns at once.
std::optional<pid_t> ListeningPid(const std::string& socketPath);

}  // namespace orvane
