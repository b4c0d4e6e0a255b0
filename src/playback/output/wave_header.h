#pragma once
// One buffer handed to the output device, and its done flag.

#include <atomic>
#include <cstdint>

namespace orvane {

inline constexpr std::uint32_t WHDR_DONE = 1;

// The owner fills data and length; between Write and the moment WHDR_DONE is seen set, neither
// the header nor the bytes may be touched.
struct WaveHeader {
  const std::uint8_t* lpData = nullptr;
  std::uint64_t dwBufferLength = 0;
  std::atomic<std::uint32_t> dwFlags{0};  // written by the audio thread too

  bool IsDone() const { return (dwFlags.load(std::memory_order_acquire) & WHDR_DONE) != 0; }
};

}  // namespace orvane
