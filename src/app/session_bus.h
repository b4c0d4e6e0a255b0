#pragma once
// The desktop's session bus is used where it runs (media keys, assistive technology), and never
// started by us: where the environment names none, the D-Bus library would otherwise launch a
// bus of its own (dbus-launch) for this one program.

namespace orvane {

// Call first in main, while the process has one thread: names the session's standard bus
// socket when it exists, or else an address that fails at once instead of launching a bus.
void KeepToTheSessionBus();

}  // namespace orvane
