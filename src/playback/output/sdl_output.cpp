// The SDL2 backend, a module of its own: SDL's audio thread pulls from the queue through its
// callback. SDL's own choice of sound system is tried first, then each one SDL has, in turn
// (SDL_AUDIODRIVER decides alone when set); its disk and dummy drivers are the test devices.
#include "playback/output/output_backend.h"

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "playback/audio_format.h"
#include "playback/output/buffer_queue.h"
#include "playback/output/pipewire_socket.h"

namespace orvane {

namespace {

// 512 frames are 23 ms at 22,050 Hz: what SDL already holds when a reset comes is heard
// anyway, so the device buffer is kept this small for Stop to be heard at once.
constexpr Uint16 kDeviceFrames = 512;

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
constexpr Uint64 kPipeWireQuietMs = 200;
constexpr Uint64 kSilentMs = 1000;
// Until then: SDL's PulseAudio driver was seen to take its second call about 1.9 s after the
// first, while the server fills the new stream's buffer.
constexpr Uint64 kStartingMs = 3000;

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
  // gives its buffers back at once and keeps the position it had.
  bool IsOpen() const override {
    return device_ != 0 && !lost_ && SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED;
  }

  bool Lost() override {
    if (!IsOpen()) return true;
    if (paused_ || !ServerGone()) return false;
    lostPosition_ = queue_.Taken();
    lost_ = true;
    queue_.GiveBackAll();
    return true;
  }

  bool Write(WaveHeader& header) override {
    if (device_ == 0 || lost_) return false;
    queue_.Push(header);
    return true;
  }

  std::uint64_t Position() const override {
    if (device_ == 0) return 0;
    return lost_ ? lostPosition_ : queue_.Taken();
  }

  void Reset() override {
    queue_.GiveBackAll();
    lostPosition_ = 0;
  }

  // SDL plays silence while the device is paused and calls us no more, so nothing is taken
  // from the queue.
  void Pause() override {
    if (device_ == 0 || paused_) return;
    SDL_PauseAudioDevice(device_, 1);
    paused_ = true;
  }

  void Resume() override {
    if (device_ == 0 || !paused_) return;
    // The pause is no silence of a lost server.
    lastCallMs_.store(SDL_GetTicks64());
    paused_ = false;
    SDL_PauseAudioDevice(device_, 0);
  }

  void Close() override {
    Reset();
    if (device_ == 0) return;
    // Waits for the audio thread to end; after this the callback never runs again.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  // Starts SDL's audio on `driver` (SDL's own choice when null) and opens the default device
  // there. Nothing when it is open; otherwise SDL's reason, with SDL's audio shut down again.
  std::optional<std::string> OpenOn(const char* driver) {
    SDL_ClearError();
    // Over an SDL_AUDIODRIVER that is set but empty, which SDL takes as its own choice.
    if (driver != nullptr) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const int started = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (driver != nullptr) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    const char* current = started == 0 ? SDL_GetCurrentAudioDriver() : driver;
    driver_ = current != nullptr ? current : "";
    if (started != 0) return SdlReason("the audio system could not start", driver_);
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = kChannels;
    wanted.samples = kDeviceFrames;
    wanted.callback = &SdlOutput::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    requested_.store(0);
    lastCallMs_.store(SDL_GetTicks64());
    // No changes allowed: when the device wants another format, SDL converts for us, so the
    // callback always sees the track format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
      std::string reason = SdlReason("no output device could be opened", driver_);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return reason;
    }
    lost_ = false;
    paused_ = false;
    WatchPipeWireServer();
    SDL_PauseAudioDevice(device_, 0);
    return std::nullopt;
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
    const Uint64 quiet = SDL_GetTicks64() - lastCallMs_.load(std::memory_order_relaxed);
    if (quiet < kPipeWireQuietMs) return false;
    // A stream that has not settled yet may still be on its way to the sink, for a while.
    const bool settled = requested_.load(std::memory_order_relaxed) >= kSettleBytes;
    if (quiet >= (settled ? kSilentMs : kStartingMs)) return true;
    if (pipeWireSocket_.empty()) return false;
    return !pipeWireServer_ || ListeningPid(pipeWireSocket_) != pipeWireServer_;
  }

  static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlOutput*>(userdata);
    const auto length = static_cast<std::uint64_t>(len);
    self->lastCallMs_.store(SDL_GetTicks64(), std::memory_order_relaxed);
    const bool settled =
        self->requested_.fetch_add(length, std::memory_order_relaxed) >= kSettleBytes;
    const std::uint64_t filled = settled ? self->queue_.Fill(stream, length) : 0;
    // Nothing queued: silence (0 for signed 16-bit).
    if (filled < length) std::memset(stream + filled, 0, length - filled);
  }

  SDL_AudioDeviceID device_ = 0;
  std::string driver_;  // the SDL driver of the last attempt to open
  BufferQueue queue_;
  std::atomic<std::uint64_t> requested_{0};  // bytes the device asked for, silence included
  std::atomic<Uint64> lastCallMs_{0};        // when the audio thread last called us
  bool paused_ = false;                      // window thread only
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
