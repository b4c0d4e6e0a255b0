#include "app/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace orvane {

void KeepToTheSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return;
  // A systemd user session keeps its bus at $XDG_RUNTIME_DIR/bus without always exporting it.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info;
    if (stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
      return;
    }
  }
  // No bus: an address that refuses at once, so nothing is launched.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);
}

}  // namespace orvane
