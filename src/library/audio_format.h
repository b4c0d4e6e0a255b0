#pragma once
// The one audio format of the game's tracks and of the output device: signed 16-bit
// little-endian PCM, two channels interleaved, 22,050 frames a second.

#include <cstdint>

namespace orvane {

inline constexpr int kSampleRate = 22050;
inline constexpr int kChannels = 2;
inline constexpr int kBytesPerFrame = 4;
inline constexpr std::uint64_t kBytesPerSecond = 88200;

// Only whole frames are played: a trailing partial frame would put the next buffer's first
// sample on the wrong channel.
constexpr std::uint64_t WholeFrameBytes(std::uint64_t length) {
  return length - length % kBytesPerFrame;
}

}  // namespace orvane
