#include "playback/wave_out.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "playback/program_name.h"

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

std::uint64_t WholeFrameBytes(std::uint64_t length) {
  return length - length % kBytesPerFrame;
}

}  // namespace

// The queue and the position are shared with SDL's audio thread. The mutex is held only while
// the callback copies one device buffer (at most 2 KiB) and for the window thread's short
// updates, so neither side ever waits for longer than a copy.
struct WaveOut::Impl {
  SDL_AudioDeviceID device = 0;
  std::string lastError;
  bool settled = false;  // window thread only: the device has taken its first moment of data

  std::mutex mutex;
  std::deque<WaveHeader*> queue;  // front is sounding
  std::uint64_t frontOffset = 0;  // bytes of the front buffer already copied
  std::uint64_t position = 0;     // bytes copied to the device since open or reset
  std::uint64_t requested = 0;    // bytes the device asked for since open, silence included

  static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    static_cast<Impl*>(userdata)->Fill(stream, static_cast<std::uint64_t>(len));
  }

  void Fill(Uint8* stream, std::uint64_t len) {
    std::lock_guard lock(mutex);
    requested += len;
    std::uint64_t filled = 0;
    while (filled < len && !queue.empty()) {
      WaveHeader* header = queue.front();
      const std::uint64_t length = WholeFrameBytes(header->dwBufferLength);
      const std::uint64_t count = std::min(len - filled, length - frontOffset);
      std::memcpy(stream + filled, header->lpData + frontOffset, count);
      filled += count;
      frontOffset += count;
      position += count;
      if (frontOffset == length) {
        queue.pop_front();
        frontOffset = 0;
        // Once done, the owner may refill the header and buffer: never touch them again.
        header->dwFlags.store(WHDR_DONE, std::memory_order_release);
      }
    }
    // Nothing queued: silence (0 for signed 16-bit).
    if (filled < len) std::memset(stream + filled, 0, len - filled);
  }

  void WaitUntilSettled() {
    if (settled) return;
    const Uint32 start = SDL_GetTicks();
    while (SDL_GetTicks() - start < kSettleLimitMs) {
      {
        std::lock_guard lock(mutex);
        if (requested >= kSettleBytes) break;
      }
      SDL_Delay(5);
    }
    settled = true;
  }

  void GiveBackAll() {
    std::lock_guard lock(mutex);
    for (WaveHeader* header : queue) header->dwFlags.store(WHDR_DONE, std::memory_order_release);
    queue.clear();
    frontOffset = 0;
    position = 0;
  }
};

WaveOut::WaveOut() : impl_(std::make_unique<Impl>()) {}

WaveOut::~WaveOut() {
  Close();
}

bool WaveOut::Open() {
  if (impl_->device != 0) {
    if (IsOpen()) return true;
    Close();  // lost: start again from scratch, since the system may have changed
  }
  // SDL's audio brings up its event subsystem, which would otherwise take over SIGINT/SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kProgramName);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    impl_->lastError = SDL_GetError();
    if (impl_->lastError.empty()) impl_->lastError = "the audio system could not start";
    return false;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16LSB;
  wanted.channels = kChannels;
  wanted.samples = kDeviceFrames;
  wanted.callback = &Impl::Callback;
  wanted.userdata = impl_.get();
  SDL_AudioSpec obtained{};
  // No changes allowed: when the device wants another format, SDL converts for us, so the
  // callback always sees the track format.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) {
    impl_->lastError = SDL_GetError();
    if (impl_->lastError.empty()) impl_->lastError = "no output device could be opened";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  impl_->device = device;
  impl_->lastError.clear();
  {
    std::lock_guard lock(impl_->mutex);
    impl_->position = 0;
    impl_->requested = 0;
  }
  impl_->settled = false;
  SDL_PauseAudioDevice(device, 0);
  return true;
}

// SDL reports a device that went away (its sound server ended, say) as stopped, while it goes on
// calling us in real time, so the queue still drains.
bool WaveOut::IsOpen() const {
  return impl_->device != 0 && SDL_GetAudioDeviceStatus(impl_->device) != SDL_AUDIO_STOPPED;
}

const std::string& WaveOut::LastError() const {
  return impl_->lastError;
}

bool WaveOut::Write(WaveHeader& header) {
  if (impl_->device == 0) return false;
  if (WholeFrameBytes(header.dwBufferLength) == 0) {
    header.dwFlags.store(WHDR_DONE, std::memory_order_release);
    return true;
  }
  header.dwFlags.store(0, std::memory_order_relaxed);
  impl_->WaitUntilSettled();
  std::lock_guard lock(impl_->mutex);
  impl_->queue.push_back(&header);
  return true;
}

std::uint64_t WaveOut::Position() const {
  if (impl_->device == 0) return 0;
  std::lock_guard lock(impl_->mutex);
  return impl_->position;
}

void WaveOut::Reset() {
  impl_->GiveBackAll();
}

void WaveOut::Close() {
  Reset();
  if (impl_->device == 0) return;
  // Waits for the audio thread to end; after this the callback never runs again.
  SDL_CloseAudioDevice(impl_->device);
  impl_->device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace orvane
