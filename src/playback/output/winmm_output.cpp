// The winmm backend. Each buffer written is handed to the device whole, as its own WAVEHDR, and
// the device plays them back to back in the order written, so nothing is inserted or lost
// between tracks. The device sets WHDR_DONE in a WAVEHDR when it is finished with it and then
// signals our event; a watcher thread waiting on that event takes the finished WAVEHDRs back
// (unpreparing them, which winmm forbids inside its own callback) and only then marks the
// caller's header done, so a buffer marked done is no longer the device's.
#include "playback/output/winmm_output.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "library/audio_format.h"
#include "platform/wide_text.h"
#include "playback/output/wave_header.h"

// After our own headers: windows.h defines WHDR_DONE as a macro (of the same value).
#include <windows.h>
// (mmsystem.h needs windows.h before it.)
#include <mmsystem.h>

namespace orvane {

namespace {

// A stream that starts empty loses its first few milliseconds (Wine's PulseAudio driver was seen
// to drop 60 to 110 frames: the server runs dry at the start and skips what comes in behind).
// The first buffer after an open or a reset is therefore preceded by this much silence, which
// the position leaves out, so what is lost is never music.
constexpr DWORD kLeadInBytes = WholeFrameBytes(kBytesPerSecond / 20);
const std::uint8_t kLeadIn[kLeadInBytes] = {};
// The same driver keeps the last few milliseconds of a stream that stops being fed until more
// comes: once the whole list is queued, this much silence follows it to push its end out.
constexpr DWORD kTailBytes = kLeadInBytes;

// A WAVEHDR's length is 32 bits: a longer buffer goes to the device in pieces of whole frames.
constexpr std::uint64_t kLargestPiece = WholeFrameBytes(0xFFFFFFFFu);

std::string ErrorText(MMRESULT result) {
  wchar_t text[MAXERRORLENGTH] = {};
  if (waveOutGetErrorTextW(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR || text[0] == 0)
    return "error " + std::to_string(result);
  return wide_text::NameFromWide(text);
}

class WinmmOutput final : public OutputBackend {
 public:
  ~WinmmOutput() override { Close(); }

  std::optional<std::string> Open(const std::string&) override {
    if (device_ != nullptr) return std::nullopt;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kChannels;
    format.nSamplesPerSec = kSampleRate;
    format.nAvgBytesPerSec = kBytesPerSecond;
    format.nBlockAlign = kBytesPerFrame;
    format.wBitsPerSample = 16;
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wake_ == nullptr) return "waveOutOpen: no event could be made";
    const MMRESULT result = waveOutOpen(&device_, WAVE_MAPPER, &format,
                                        reinterpret_cast<DWORD_PTR>(wake_), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
      device_ = nullptr;
      CloseHandle(wake_);
      wake_ = nullptr;
      return "waveOutOpen: " + ErrorText(result);
    }
    stopping_ = false;
    started_ = false;
    position_ = 0;
    lastReported_ = 0;
    silences_.clear();
    queuedBytes_ = 0;
    drained_ = false;
    watcher_ = std::thread([this] { Watch(); });
    return std::nullopt;
  }

  bool IsOpen() const override { return device_ != nullptr; }
  bool Lost() override { return device_ == nullptr; }

  bool Write(WaveHeader& header) override {
    if (device_ == nullptr) return false;
    std::uint64_t left = WholeFrameBytes(header.dwBufferLength);
    if (left == 0) {
      header.dwFlags.store(WHDR_DONE, std::memory_order_release);
      return true;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
      if (!QueueSilence(kLeadInBytes)) return false;
      started_ = true;
    }
    drained_ = false;
    const std::uint8_t* data = header.lpData;
    while (left > 0) {
      const std::uint64_t piece = std::min(left, kLargestPiece);
      left -= piece;
      // The caller's header is done with the last piece of its buffer.
      if (!Queue(data, static_cast<DWORD>(piece), left == 0 ? &header : nullptr)) return false;
      data += piece;
      queuedBytes_ += piece;
    }
    return true;
  }

  std::uint64_t Position() const override {
    if (device_ == nullptr) return 0;
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(device_, &time, sizeof time) != MMSYSERR_NOERROR) return 0;
    // A driver that cannot count bytes gives the time in another unit: samples are frames.
    const DWORD reported = time.wType == TIME_SAMPLES ? time.u.sample * kBytesPerFrame : time.u.cb;
    // The device's count is 32 bits and runs over after about 13 hours; ours goes on.
    const std::lock_guard<std::mutex> lock(positionMutex_);
    position_ += static_cast<DWORD>(reported - lastReported_);
    lastReported_ = reported;
    // What the device counts of the silences we put in is no music.
    std::uint64_t silent = 0;
    for (const Silence& silence : silences_)
      if (position_ > silence.start) silent += std::min(position_ - silence.start, silence.length);
    return position_ - silent;
  }

  void Drain() override {
    if (device_ == nullptr) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!started_ || drained_) return;
    if (QueueSilence(kTailBytes)) drained_ = true;
  }

  void Reset() override {
    if (device_ == nullptr) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    // Stops at once and marks every queued WAVEHDR done; the position goes back to 0.
    waveOutReset(device_);
    GiveBackDone(true);
    {
      const std::lock_guard<std::mutex> positionLock(positionMutex_);
      position_ = 0;
      lastReported_ = 0;
      silences_.clear();
    }
    queuedBytes_ = 0;
    started_ = false;
    drained_ = false;
    // A pause outlives a Reset.
    if (paused_) waveOutPause(device_);
  }

  void Pause() override {
    if (device_ == nullptr) return;
    waveOutPause(device_);
    paused_ = true;
  }

  void Resume() override {
    if (device_ == nullptr) return;
    waveOutRestart(device_);
    paused_ = false;
  }

  void Close() override {
    if (device_ == nullptr) return;
    Reset();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      waveOutClose(device_);
      device_ = nullptr;
    }
    stopping_ = true;
    SetEvent(wake_);
    watcher_.join();
    CloseHandle(wake_);
    wake_ = nullptr;
  }

 private:
  struct Queued {
    WAVEHDR system{};
    WaveHeader* ours = nullptr;
  };

  // Hands `length` bytes at `data` to the device behind those queued; `ours` is the caller's
  // header that is done with them, if any.
  bool Queue(const std::uint8_t* data, DWORD length, WaveHeader* ours) {
    Queued& queued = queued_.emplace_back();
    queued.ours = ours;
    queued.system.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(data));
    queued.system.dwBufferLength = length;
    MMRESULT result = waveOutPrepareHeader(device_, &queued.system, sizeof(WAVEHDR));
    if (result == MMSYSERR_NOERROR) result = waveOutWrite(device_, &queued.system, sizeof(WAVEHDR));
    if (result == MMSYSERR_NOERROR) return true;
    waveOutUnprepareHeader(device_, &queued.system, sizeof(WAVEHDR));
    queued_.pop_back();
    return false;
  }

  // Queues `length` bytes of silence (at most kLeadInBytes) behind what is queued, and notes where
  // it lies in what the device counts.
  bool QueueSilence(DWORD length) {
    if (!Queue(kLeadIn, length, nullptr)) return false;
    const std::lock_guard<std::mutex> positionLock(positionMutex_);
    silences_.push_back({queuedBytes_, length});
    queuedBytes_ += length;
    return true;
  }

  // The watcher thread: each time the device tells that a buffer is done, takes it back.
  void Watch() {
    while (true) {
      WaitForSingleObject(wake_, INFINITE);
      if (stopping_) return;
      const std::lock_guard<std::mutex> lock(mutex_);
      GiveBackDone(false);
    }
  }

  // Takes back, in order, the WAVEHDRs the device has marked done and marks the caller's
  // headers done. With `all` (after a reset), any the device still claims are given back too.
  void GiveBackDone(bool all) {
    while (!queued_.empty()) {
      Queued& front = queued_.front();
      if ((front.system.dwFlags & WHDR_DONE) == 0 && !all) return;
      waveOutUnprepareHeader(device_, &front.system, sizeof(WAVEHDR));
      if (front.ours != nullptr) front.ours->dwFlags.store(WHDR_DONE, std::memory_order_release);
      queued_.pop_front();
    }
  }

  HWAVEOUT device_ = nullptr;
  HANDLE wake_ = nullptr;  // signalled by winmm when a buffer is done
  std::thread watcher_;
  std::atomic<bool> stopping_{false};
  bool paused_ = false;
  bool started_ = false;  // the lead-in is queued: written since the open or the last reset
  bool drained_ = false;  // the tail is queued behind the last buffer written

  std::mutex mutex_;          // the queue, and the device's calls that change it
  std::list<Queued> queued_;  // in the order written; a list, so each WAVEHDR stays put
  mutable std::mutex positionMutex_;
  mutable std::uint64_t position_ = 0;
  mutable DWORD lastReported_ = 0;
  // The silences queued since the open or the last reset, where each begins in the bytes the
  // device counts; the lead-in first, then a tail at each drain.
  struct Silence {
    std::uint64_t start;
    std::uint64_t length;
  };
  std::vector<Silence> silences_;
  std::uint64_t queuedBytes_ = 0;  // bytes handed to the device since then, silences included
};

}  // namespace

std::unique_ptr<OutputBackend> MakeWinmmOutput() {
  return std::make_unique<WinmmOutput>();
}

}  // namespace orvane
