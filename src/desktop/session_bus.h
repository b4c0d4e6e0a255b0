#pragma once
// The desktop's session bus is used where it runs (media keys, assistive technology), and never
// started by us: where the environment names none, the D-Bus library would otherwise launch a
// bus of its own (dbus-launch) for this one program. Nor is it waited for: a bus that accepts
// and never answers (what a stopped or crashed desktop session leaves behind) would hold the
// window back inside Qt, whose accessibility and session-bus connections block until the bus
// has answered their first call.

#include <chrono>
#include <functional>

#include <QDBusConnection>

namespace orvane {

// How long start-up waits for the session bus to answer its first call. A working bus answers
// within milliseconds; one that has not answered by now is not waited for.
inline constexpr std::chrono::milliseconds kSessionBusWait{500};

// Call first in main, while the process has one thread: names the session's standard bus
// socket when it exists, or else an address that fails at once instead of launching a bus.
void KeepToTheSessionBus();

// Call after KeepToTheSessionBus, while the process still has one thread, before the
// application object exists: asks the session bus to answer a first call, in a process of its
// own, and waits at most kSessionBusWait for it. A bus that answers in time is Qt's session bus
// as ever. One that does not is hidden from Qt (which then finds no bus, at once, for
// accessibility and everything else) before any thread starts, and the question stays open: a
// thread waits for the answer, reading nothing of the environment (see SessionBusAtHand).
void AskTheSessionBus();

// How the player's own services reach the bus. When AskTheSessionBus hid the bus, `join` runs
// once the bus has answered (or never), on a thread of its own, with a connection of its own to
// it, and false is returned. Otherwise true: Qt's session bus is the one to use, at once.
bool SessionBusAtHand(std::function<void(QDBusConnection)> join);

}  // namespace orvane
