// The SDL2 backend, a module of its own: SDL's audio thread pulls from the queue through its
// callback. SDL's own choice of sound system is tried first, then each one SDL has, in turn
// (SDL_AUDIODRIVER decides alone when set); its disk and dummy drivers are the test devices.
#include "playback/output/output_backend.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "library/audio_format.h"
#include "playback/output/buffer_queue.h"
#include "playback/output/pipewire_socket.h"

namespace orvane {

namespace {

// SDL 2 cannot flush: what it and the server hold when a reset comes is heard anyway, unless
// the device is closed. SDL's PipeWire driver drops what it holds the moment its device closes,
// so there a Reset closes the device (DropHeld) and the buffer can be deep: 4096 frames
// (186 ms) have SDL call us about five times a second, and the server gets large requests (a
// node latency of one buffer). A pause is still heard only once what SDL and the server hold
// has played, so the buffer is kept short of the 300 ms in which a person expects a pause to be
// heard. SDL calls for the next buffer once the last one is played, so a call's sound starts
// when the call comes.
//
// Everywhere else the buffer stays at 512 frames (23 ms) for Stop to be heard at once: a close
// may play out what it was given (SDL's ALSA driver waits for it, its PulseAudio driver plays
// on for two buffers). A PulseAudio server is played through our own libpulse stream anyway,
// also when SDL_AUDIODRIVER names SDL's driver for it (see SystemOutput); SDL's is only tried
// when that stream cannot be had.
constexpr Uint16 kDeepFrames = 4096;
constexpr Uint16 kShallowFrames = 512;

bool DropsWhenClosed(const std::string& driver) {
  return driver == "pipewire";
}

// A sound server may drop the first moments of a stream that has only just started (now and
// then about 128 frames were seen lost). The device is given silence until it has been taking
// data for this long, and only then the queued buffers, so even a Play right after the open
// starts cleanly. Nobody waits for it: the queue just starts later.
constexpr std::uint64_t kSettleBytes = kBytesPerSecond / 10;

// The sound systems tried in turn when SDL's own choice opens no device. SDL starts the first
// system of its own order that loads, and puts ALSA before PipeWire: on a machine that runs
// PipeWire without its ALSA layer, ALSA loads and then has no device to open.
constexpr std::array<const char*, 4> kSoundSystems = {"pipewire", "pulseaudio", "alsa", "jack"};

// SDL's PipeWire driver goes on reading "playing" after its server has gone: the callback just
// stops coming. A callback this late makes the backend ask the server's socket; one later still
// means the device is lost whatever the socket says (a server restarted behind socket
// activation answers on the same socket, but our stream is gone with the old one). On every
// driver, a device that has stopped calling for that long is lost: its server has stopped
// answering (SDL's PulseAudio driver then waits inside libpulse for as long as it takes).
// Both count from when the next call was due, a device buffer after the last.
constexpr Uint64 kPipeWireQuietMs = 200;
constexpr Uint64 kSilentMs = 1000;
// Until then: SDL's PulseAudio driver was seen to take its second call about 1.9 s after the
// first, while the server fills the new stream's buffer. A device that a write wants opened
// again and that has not opened in this time is lost too.
constexpr Uint64 kStartingMs = 3000;

// The callbacks whose sound is followed at once (see HeardPosition): more than the buffers that
// SDL and the server hold.
constexpr std::size_t kCallsFollowed = 4;

using Clock = std::chrono::steady_clock;

std::uint64_t BytesIn(Clock::duration span) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
  return ns <= 0
             ? 0
             : WholeFrameBytes(static_cast<std::uint64_t>(ns) * kBytesPerSecond / 1'000'000'000);
}

Clock::duration DurationOf(std::uint64_t bytes) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(bytes * 1'000'000'000 / kBytesPerSecond));
}

// A reason without the driver's name that SDL's drivers put before it ("ALSA: ..."), since the
// reason is told after the name already.
std::string WithoutDriverName(std::string reason, const std::string& driver) {
  const std::size_t n = driver.size();
  if (n > 0 && reason.size() > n + 2 && reason.compare(n, 2, ": ") == 0 &&
      SDL_strncasecmp(reason.c_str(), driver.c_str(), n) == 0)
    reason.erase(0, n + 2);
  return reason;
}

std::string SdlReason(const char* fallback, const std::string& driver) {
  const char* error = SDL_GetError();
  return WithoutDriverName(error != nullptr && *error != '\0' ? error : fallback, driver);
}

bool BuiltIn(const char* driver) {
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
    if (std::strcmp(SDL_GetAudioDriver(i), driver) == 0) return true;
  return false;
}

class SdlOutput final : public OutputBackend {
 public:
  ~SdlOutput() override { Close(); }

  std::optional<std::string> Open(const std::string& clientName) override {
    // SDL's audio brings up its event subsystem, which would otherwise take over SIGINT/SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, clientName.c_str());
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    if (chosen != nullptr && *chosen != '\0') {
      // The user's choice decides alone.
      if (auto reason = OpenOn(nullptr))
        return std::string(chosen) +
               " (set in SDL_AUDIODRIVER): " + WithoutDriverName(*reason, chosen);
      return std::nullopt;
    }
    auto reason = OpenOn(nullptr);
    if (!reason) return std::nullopt;
    // One line per sound system tried, each named once.
    const std::string first = driver_;
    std::string reasons =
        (first.empty() ? std::string("SDL's own choice") : first) + ": " + *reason;
    for (const char* system : kSoundSystems) {
      if (first == system || !BuiltIn(system)) continue;
      reason = OpenOn(system);
      if (!reason) return std::nullopt;
      reasons += std::string("\n") + system + ": " + *reason;
    }
    return reasons;
  }

  // SDL reports a device that went away (its sound server ended, say) as stopped, while it goes
  // on calling us in real time, so the queue still drains. Its PipeWire driver does neither, nor
  // does a driver whose server stopped answering; there Lost finds the loss, and the lost device
  // gives its buffers back at once and keeps the position it had. A device closed by DropHeld
  // reads open until a Reopen fails.
  bool IsOpen() const override {
    std::lock_guard lock(deviceMutex_);
    if (!started_ || lost_ || reopenFailed_) return false;
    return device_ == 0 || SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED;
  }

  bool Lost() override {
    if (!IsOpen()) {
      // A device SDL reports stopped (its server went away) calls us no more: what it had
      // heard by then is kept as the position, as for a loss found here.
      if (started_ && !lost_) MarkLost();
      return true;
    }
    {
      std::lock_guard lock(deviceMutex_);
      if (device_ == 0) {
        // Closed to drop what it held: lost only when a write has waited too long for it.
        if (wantedSinceMs_ == 0 || SDL_GetTicks64() - wantedSinceMs_ < kStartingMs) return false;
      } else if (paused_ || !ServerGone()) {
        return false;
      }
    }
    MarkLost();
    return true;
  }

  void MarkLost() {
    lostPosition_ = HeardAtLastCall();
    lost_ = true;
    queue_.GiveBackAll();
  }

  bool Write(WaveHeader& header) override {
    if (!started_ || lost_) return false;
    {
      std::lock_guard lock(deviceMutex_);
      if (device_ == 0 && wantedSinceMs_ == 0) wantedSinceMs_ = SDL_GetTicks64();
    }
    queue_.Push(header);
    return true;
  }

  std::uint64_t Position() const override {
    if (!started_) return 0;
    return lost_ ? lostPosition_ : HeardPosition(Clock::now());
  }

  void Reset() override {
    std::lock_guard lock(soundMutex_);
    queue_.GiveBackAll();
    calls_.clear();
    lostPosition_ = 0;
  }

  // SDL plays silence while the device is paused and calls us no more, so nothing is taken
  // from the queue. What SDL and the server already hold is played first: with a deep buffer
  // the pause is heard up to a buffer late, and loses nothing.
  void Pause() override {
    std::lock_guard lock(deviceMutex_);
    if (!started_ || paused_) return;
    if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
    paused_ = true;
  }

  void Resume() override {
    std::lock_guard lock(deviceMutex_);
    if (!started_ || !paused_) return;
    // The pause is no silence of a lost server.
    lastCallMs_.store(SDL_GetTicks64());
    paused_ = false;
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
  }

  void Close() override {
    Reset();
    SDL_AudioDeviceID closing = 0;
    {
      std::lock_guard lock(deviceMutex_);
      if (!started_) return;
      closing = device_;
      device_ = 0;
      started_ = false;
    }
    // Waits for the audio thread to end; after this the callback never runs again.
    if (closing != 0) SDL_CloseAudioDevice(closing);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // On the device thread. Closing drops what SDL and PipeWire hold.
  void DropHeld() override {
    if (!deep_) return;
    SDL_AudioDeviceID closing = 0;
    {
      std::lock_guard lock(deviceMutex_);
      closing = device_;
      device_ = 0;
      // A write that came while the device was still open waits for the reopen from now on.
      if (closing != 0 && wantedSinceMs_ == 0 && !queue_.Empty()) wantedSinceMs_ = SDL_GetTicks64();
    }
    if (closing != 0) SDL_CloseAudioDevice(closing);
  }

  // On the device thread: opens the device again on the same driver, paused if a Pause came
  // meanwhile.
  void Reopen() override {
    {
      std::lock_guard lock(deviceMutex_);
      if (!started_ || device_ != 0 || reopenFailed_) return;
    }
    const SDL_AudioDeviceID opened = OpenDevice(deep_ ? kDeepFrames : kShallowFrames);
    std::lock_guard lock(deviceMutex_);
    wantedSinceMs_ = 0;
    if (opened == 0) {
      reopenFailed_ = true;
      return;
    }
    device_ = opened;
    SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
  }

 private:
  // What one call of the audio thread took: its sound starts at `heardFrom`, with `silence`
  // bytes before `filled` bytes of the queue, the first of them at `takenBefore`.
  struct Call {
    Clock::time_point heardFrom;
    std::uint64_t takenBefore = 0;
    std::uint64_t silence = 0;
    std::uint64_t filled = 0;
  };

  // Starts SDL's audio on `driver` (SDL's own choice when null) and opens the default device
  // there. Nothing when it is open; otherwise SDL's reason, with SDL's audio shut down again.
  // A deep device is opened here with a shallow buffer only, to learn that it opens, and closed
  // again at once, to be opened deep by the first write (see Reopen): until then it would take
  // silence into the buffers that the first track then waits behind. SDL's close waits two
  // buffers on some drivers, so a shallow one keeps the open short.
  std::optional<std::string> OpenOn(const char* driver) {
    SDL_ClearError();
    // Over an SDL_AUDIODRIVER that is set but empty, which SDL takes as its own choice.
    if (driver != nullptr) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const int started = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (driver != nullptr) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    const char* current = started == 0 ? SDL_GetCurrentAudioDriver() : driver;
    driver_ = current != nullptr ? current : "";
    if (started != 0) return SdlReason("the audio system could not start", driver_);
    deep_ = DropsWhenClosed(driver_);
    const SDL_AudioDeviceID opened = OpenDevice(kShallowFrames);
    if (opened == 0) {
      std::string reason = SdlReason("no output device could be opened", driver_);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return reason;
    }
    if (deep_) SDL_CloseAudioDevice(opened);
    std::lock_guard lock(deviceMutex_);
    started_ = true;
    lost_ = false;
    reopenFailed_ = false;
    paused_ = false;
    wantedSinceMs_ = 0;
    if (!deep_) {
      device_ = opened;
      SDL_PauseAudioDevice(device_, 0);
    }
    return std::nullopt;
  }

  // Opens the default device of the driver started, paused, with the callback's clock set back;
  // 0 when it cannot be opened.
  SDL_AudioDeviceID OpenDevice(Uint16 frames) {
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = kChannels;
    wanted.samples = frames;
    wanted.callback = &SdlOutput::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    deviceBytes_ = static_cast<std::uint64_t>(frames) * kBytesPerFrame;
    {
      std::lock_guard lock(soundMutex_);
      calls_.clear();
      chainEnd_ = {};
      lastCallAt_ = {};
    }
    requested_.store(0);
    lastCallMs_.store(SDL_GetTicks64());
    // No changes allowed: when the device wants another format, SDL converts for us, so the
    // callback always sees the track format.
    const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (opened != 0) WatchPipeWireServer();
    return opened;
  }

  void WatchPipeWireServer() {
    pipeWireSocket_.clear();
    pipeWireServer_.reset();
    if (driver_ != "pipewire") return;
    const std::optional<std::string> socket = PipeWireSocketPath();
    pipeWireSocket_ = socket.value_or("(no runtime folder)");
    if (socket) pipeWireServer_ = ListeningPid(*socket);
  }

  bool ServerGone() const {
    const Uint64 due =
        lastCallMs_.load(std::memory_order_relaxed) + deviceBytes_ * 1000 / kBytesPerSecond;
    const Uint64 now = SDL_GetTicks64();
    const Uint64 quiet = now > due ? now - due : 0;
    if (quiet < kPipeWireQuietMs) return false;
    // A stream that has not settled yet may still be on its way to the sink, for a while: SDL
    // has not called for the second buffer, or not for the first 100 ms of sound.
    const bool settled =
        requested_.load(std::memory_order_relaxed) >= std::max(kSettleBytes, 2 * deviceBytes_);
    if (quiet >= (settled ? kSilentMs : kStartingMs)) return true;
    if (pipeWireSocket_.empty()) return false;
    return !pipeWireServer_ || ListeningPid(pipeWireSocket_) != pipeWireServer_;
  }

  // What has been heard of the queue by `now`. A shallow device's is what it took; a deep one
  // still plays up to a buffer of what it took, so its position follows the sound of the last
  // calls instead, at the track's rate from when each began to sound.
  std::uint64_t HeardPosition(Clock::time_point now) const {
    std::lock_guard lock(soundMutex_);
    if (!deep_ || calls_.empty()) return queue_.Taken();
    for (auto call = calls_.rbegin(); call != calls_.rend(); ++call) {
      if (call->heardFrom > now) continue;
      const std::uint64_t into = BytesIn(now - call->heardFrom);
      const std::uint64_t played = into > call->silence ? into - call->silence : 0;
      return call->takenBefore + std::min(played, call->filled);
    }
    return calls_.front().takenBefore;
  }

  // What had surely been heard by the last call. A device found lost went silent somewhere
  // after it (its server was killed or stopped answering), and what its server held then was
  // never heard, so the position a lost device keeps is no later than this: going on from there
  // may repeat a little, but loses nothing.
  std::uint64_t HeardAtLastCall() const {
    Clock::time_point lastCall;
    {
      std::lock_guard lock(soundMutex_);
      lastCall = lastCallAt_;
    }
    const Clock::time_point now = Clock::now();
    const std::uint64_t heard =
        HeardPosition(lastCall == Clock::time_point{} ? now : std::min(lastCall, now));
    // A deep device's server may still have held up to a buffer of the calls before, unheard
    // when it went (on PipeWire the resume point was seen a whole buffer late now and then).
    if (!deep_) return heard;
    return heard > deviceBytes_ ? heard - deviceBytes_ : 0;
  }

  // The sound of a call starts where that of the call before ends, and no sooner than the call.
  void FollowCall(std::uint64_t takenBefore, std::uint64_t silence, std::uint64_t filled,
                  std::uint64_t length) {
    const Clock::time_point now = Clock::now();
    lastCallAt_ = now;
    const Clock::time_point from = std::max(chainEnd_, now);
    chainEnd_ = from + DurationOf(length);
    calls_.push_back({from, takenBefore, silence, filled});
    if (calls_.size() > kCallsFollowed) calls_.pop_front();
  }

  static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlOutput*>(userdata);
    const auto length = static_cast<std::uint64_t>(len);
    self->lastCallMs_.store(SDL_GetTicks64(), std::memory_order_relaxed);
    const std::uint64_t before = self->requested_.fetch_add(length, std::memory_order_relaxed);
    // The first moments of a stream are silence, the queue follows.
    const std::uint64_t silence =
        before >= kSettleBytes ? 0 : std::min(length, WholeFrameBytes(kSettleBytes - before));
    std::lock_guard lock(self->soundMutex_);
    const std::uint64_t takenBefore = self->queue_.Taken();
    const std::uint64_t filled = self->queue_.Fill(stream + silence, length - silence);
    // Nothing queued: silence (0 for signed 16-bit).
    std::memset(stream, 0, silence);
    std::memset(stream + silence + filled, 0, length - silence - filled);
    if (self->deep_) self->FollowCall(takenBefore, silence, filled, length);
  }

  // Set at the open, before the audio thread starts.
  std::string driver_;  // the SDL driver of the last attempt to open
  bool deep_ = false;   // a deep device buffer, closed by DropHeld
  std::uint64_t deviceBytes_ = 0;

  BufferQueue queue_;
  std::atomic<std::uint64_t> requested_{0};  // bytes the device asked for, silence included
  std::atomic<Uint64> lastCallMs_{0};        // when the audio thread last called us

  // The sound of the last calls, between the audio thread and Position.
  mutable std::mutex soundMutex_;
  std::deque<Call> calls_;
  Clock::time_point chainEnd_{};    // where the sound of the last call ends
  Clock::time_point lastCallAt_{};  // when the last call came

  // The device, between the window thread and the device thread (DropHeld, Reopen, Close).
  // Held for no call that waits on the server.
  mutable std::mutex deviceMutex_;
  SDL_AudioDeviceID device_ = 0;  // 0 also while closed by DropHeld
  bool started_ = false;          // SDL's audio is up, on driver_
  bool reopenFailed_ = false;
  bool paused_ = false;
  Uint64 wantedSinceMs_ = 0;  // when a write first wanted the closed device, 0 if none did

  // Set at the open: SDL's PipeWire driver's device, and the server it was opened on.
  std::string pipeWireSocket_;  // empty on every other driver
  std::optional<pid_t> pipeWireServer_;
  bool lost_ = false;  // window thread only: found lost by Lost
  std::uint64_t lostPosition_ = 0;
};

}  // namespace

}  // namespace orvane

// The module's one entry point (see output_backend.h).
extern "C" ORVANE_OUTPUT_ENTRY const orvane::OutputModuleEntry* orvane_output_module() {
  static constexpr orvane::OutputModuleEntry entry = {
      orvane::kOutputAbiVersion,
      []() -> orvane::OutputBackend* { return new orvane::SdlOutput(); }};
  return &entry;
}
