// The SDL2 backend, a module of its own: SDL's audio thread pulls from the queue through its
// callback. SDL picks the sound system (SDL_AUDIODRIVER decides when set); its disk and dummy
// drivers are the test devices.
#include "playback/output_backend.h"

#include <SDL.h>

#include <cstring>

#include "playback/audio_format.h"
#include "playback/buffer_queue.h"

namespace orvane {

namespace {

// 512 frames are 23 ms at 22,050 Hz: what SDL already holds when a reset comes is heard
// anyway, so the device buffer is kept this small for Stop to be heard at once.
constexpr Uint16 kDeviceFrames = 512;

// A sound server may drop the first moments of a stream that has only just started (now and
// then about 128 frames were seen lost). The first buffer is queued only once the device has
// been taking data for this long, so even a Play right after the open starts cleanly; the wait
// is bounded. Open itself does not wait: at start-up the window is built meanwhile.
constexpr std::uint64_t kSettleBytes = kBytesPerSecond / 10;
constexpr Uint32 kSettleLimitMs = 1000;

std::string SdlReason(const char* fallback) {
  const char* error = SDL_GetError();
  return error != nullptr && *error != '\0' ? error : fallback;
}

class SdlOutput final : public OutputBackend {
 public:
  ~SdlOutput() override { Close(); }

  std::optional<std::string> Open(const std::string& clientName) override {
    // SDL's audio brings up its event subsystem, which would otherwise take over SIGINT/SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, clientName.c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
      return SdlReason("the audio system could not start");
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = kChannels;
    wanted.samples = kDeviceFrames;
    wanted.callback = &SdlOutput::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: when the device wants another format, SDL converts for us, so the
    // callback always sees the track format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
      std::string reason = SdlReason("no output device could be opened");
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return reason;
    }
    requested_.store(0);
    settled_ = false;
    SDL_PauseAudioDevice(device_, 0);
    return std::nullopt;
  }

  // SDL reports a device that went away (its sound server ended, say) as stopped, while it goes
  // on calling us in real time, so the queue still drains.
  bool IsOpen() const override {
    return device_ != 0 && SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED;
  }

  bool Write(WaveHeader& header) override {
    if (device_ == 0) return false;
    WaitUntilSettled();
    queue_.Push(header);
    return true;
  }

  std::uint64_t Position() const override { return device_ == 0 ? 0 : queue_.Taken(); }

  void Reset() override { queue_.GiveBackAll(); }

  void Close() override {
    Reset();
    if (device_ == 0) return;
    // Waits for the audio thread to end; after this the callback never runs again.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlOutput*>(userdata);
    const auto length = static_cast<std::uint64_t>(len);
    self->requested_.fetch_add(length, std::memory_order_relaxed);
    const std::uint64_t filled = self->queue_.Fill(stream, length);
    // Nothing queued: silence (0 for signed 16-bit).
    if (filled < length) std::memset(stream + filled, 0, length - filled);
  }

  void WaitUntilSettled() {
    if (settled_) return;
    const Uint32 start = SDL_GetTicks();
    while (SDL_GetTicks() - start < kSettleLimitMs &&
           requested_.load(std::memory_order_relaxed) < kSettleBytes)
      SDL_Delay(5);
    settled_ = true;
  }

  SDL_AudioDeviceID device_ = 0;
  BufferQueue queue_;
  std::atomic<std::uint64_t> requested_{0};  // bytes the device asked for, silence included
  bool settled_ = false;  // window thread only: the device has taken its first moment of data
};

}  // namespace

}  // namespace orvane

// The module's one entry point (see output_module.h).
extern "C" ORVANE_OUTPUT_ENTRY orvane::OutputBackend* orvane_make_output_1() {
  return new orvane::SdlOutput();
}
