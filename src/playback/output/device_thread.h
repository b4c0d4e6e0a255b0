#pragma once
// The one thread that opens and closes sound devices. A sound server that has stopped, or a
// socket that accepts and never answers, holds its client's connect or close for as long as it
// likes (libpulse's connect waits about 30 s, SDL's may then try the same server again); here
// that wait holds nobody but this thread. Jobs run one after another, in the order given, so
// the sound libraries' global state is only ever set up or torn down by one of them at a time.

#include <chrono>
#include <functional>

namespace orvane {

// Runs `job` on the device thread, after the jobs given before it; returns at once.
void RunOnDeviceThread(std::function<void()> job);

// Waits until every job given so far has run, or for `limit` at most; false if it timed out.
bool WaitForDeviceThread(std::chrono::milliseconds limit);

}  // namespace orvane
