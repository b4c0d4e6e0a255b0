#pragma once
// Our wave output layer: one output device in the track format, to which whole buffers are
// queued. Queued buffers play back to back in the order written, with no gap; each buffer's
// header gets WHDR_DONE when the device has played it or gave it back on a reset. The caller
// learns of a finished buffer only by looking at that flag. SDL2 lies behind this in one file;
// nothing above this header knows it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace orvane {

// The one format: signed 16-bit little-endian PCM, 2 channels interleaved, 22,050 Hz.
inline constexpr int kSampleRate = 22050;
inline constexpr int kChannels = 2;
inline constexpr int kBytesPerFrame = 4;
inline constexpr std::uint64_t kBytesPerSecond = 88200;

inline constexpr std::uint32_t WHDR_DONE = 1;

// One buffer handed to the device. The owner fills data and length; between Write and the
// moment WHDR_DONE is seen set, neither the header nor the bytes may be touched.
struct WaveHeader {
  const std::uint8_t* lpData = nullptr;
  std::uint64_t dwBufferLength = 0;
  std::atomic<std::uint32_t> dwFlags{0};  // written by the audio thread too

  bool IsDone() const { return (dwFlags.load(std::memory_order_acquire) & WHDR_DONE) != 0; }
};

class WaveOut {
 public:
  WaveOut();
  ~WaveOut();  // closes
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;

  // Opens the user's default output device in the track format, with a small device buffer so
  // that a reset is heard at once. False when no device could be opened; LastError() then holds
  // SDL's reason, and Open may be tried again later. Returns at once: the device starts taking
  // silence, and a first Write in its first moment waits for it to settle (see Write).
  bool Open();
  // False also once an open device was lost (its sound server went away, say). A lost device
  // goes on taking buffers in real time, into nothing, so the feeder never stalls; Open then
  // closes it and tries afresh.
  bool IsOpen() const;
  const std::string& LastError() const;

  // Prepares and queues the buffer behind those already queued. Only whole frames are played: a
  // trailing partial frame is left out, so the next buffer starts on the left channel. A
  // zero-length buffer is done at once. Without an open device nothing is queued and false is
  // returned: the header never becomes done. The first Write after an open first waits until
  // the device has been taking data for a tenth of a second (at most about a second in all),
  // so a track written right after the open starts cleanly; later writes never wait.
  bool Write(WaveHeader& header);

  // Bytes played since the device was opened or last reset (handed on to the sound system,
  // which may still hold up to a few device buffers of it); 0 without a device.
  std::uint64_t Position() const;

  // Stops output at once, gives every queued buffer back done, and sets the position to 0.
  void Reset();

  // Resets, then closes the device. Safe to call more than once.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
