/*
 * Runs a private PulseAudio main loop on the calling thread: it connects, lists the sink inputs,
 * kills those carrying this process's id and waits for the answers. The callbacks fill one Ending
 * on the stack and run only while that loop is turned, so it needs no lock. One deadline bounds
 * all the waits together.
 */
#include "playback/output/pulse_own_streams.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace orvane {

namespace {

struct Ending {
  std::string process = std::to_string(getpid());
  std::vector<std::uint32_t> streams;  // ours, as listed
  bool listed = false;
  int pending = 0;  // kills not yet answered
  int ended = 0;
};

void OnStream(pa_context*, const pa_sink_input_info* info, int last, void* data) {
  auto* ending = static_cast<Ending*>(data);
  // A failed listing ends here too, with a negative `last`; streams gathered before it are still
  // killed.
  if (last != 0 || info == nullptr) {
    ending->listed = true;
    return;
  }
  const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
  // Compared as text, since the property is a string; a stream without it is left alone.
  if (pid != nullptr && ending->process == pid) ending->streams.push_back(info->index);
}

void OnKilled(pa_context*, int success, void* data) {
  auto* ending = static_cast<Ending*>(data);
  --ending->pending;
  if (success != 0) ++ending->ended;
}

}  // namespace

int EndOwnPulseStreams(const std::string& clientName, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) return 0;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), clientName.c_str());
  Ending ending;
  // One turn of the loop, waiting no later than the deadline; false past it or on an error.
  const auto turn = [&] {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    return left > 0 && pa_mainloop_prepare(loop, static_cast<int>(left)) >= 0 &&
           pa_mainloop_poll(loop) >= 0 && pa_mainloop_dispatch(loop) >= 0;
  };
  const auto ready = [&] {
    while (true) {
      const pa_context_state_t state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY) return true;
      if (!PA_CONTEXT_IS_GOOD(state) || !turn()) return false;
    }
  };
  if (context != nullptr &&
      pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 && ready()) {
    // NOAUTOSPAWN above keeps the connect from starting a server just to find nothing on it.
    if (pa_operation* listing = pa_context_get_sink_input_info_list(context, OnStream, &ending)) {
      pa_operation_unref(listing);
      while (!ending.listed && turn()) {
      }
    }
    for (std::uint32_t stream : ending.streams)
      if (pa_operation* kill = pa_context_kill_sink_input(context, stream, OnKilled, &ending)) {
        pa_operation_unref(kill);
        // Counting after the request is early enough: OnKilled cannot run before the next turn.
        ++ending.pending;
      }
    while (ending.pending > 0 && turn()) {
    }
  }
  if (context != nullptr) {
    // Must come before `ending` goes out of scope, as unanswered operations still point to it.
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  // Counts confirmed kills only: three sent and two answered with success by the deadline give 2.
  return ending.ended;
}

}  // namespace orvane
