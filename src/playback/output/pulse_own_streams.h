#pragma once
// Ends this process's own playback streams on the PulseAudio server, for a backend that cannot
// flush them itself (SDL's PulseAudio driver, whose close plays on for two device buffers before
// it disconnects): the server drops what they hold at once, and nothing more of them is heard.

#include <chrono>
#include <string>

namespace orvane {

// Connects to the server as `clientName`, ends every stream whose process is this one, and
// disconnects; gives up after `limit`. How many streams were ended.
int EndOwnPulseStreams(const std::string& clientName, std::chrono::milliseconds limit);

}  // namespace orvane
