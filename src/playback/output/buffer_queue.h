#pragma once
// The queue every output backend plays from: buffers back to back in the order written, each
// marked done once its last byte has been taken, and a count of the bytes taken since the last
// reset. The backend's audio thread calls Fill; the window thread queues and resets. The lock
// is held only for a copy of one request, so neither side waits for long.

#include <cstdint>
#include <deque>
#include <mutex>

#include "playback/output/wave_header.h"

namespace orvane {

class BufferQueue {
 public:
  // Queues the buffer's whole frames behind the others. An empty one is done at once.
  void Push(WaveHeader& header);

  // Copies up to `length` bytes of the queued buffers into `into` and returns how many; the
  // rest of `into` is left alone. Buffers fully copied are marked done and never touched again.
  std::uint64_t Fill(std::uint8_t* into, std::uint64_t length);

  // Gives every queued buffer back done and sets the count of bytes taken to 0.
  void GiveBackAll();

  // Bytes taken since the last GiveBackAll.
  std::uint64_t Taken() const;
  bool Empty() const;

 private:
  mutable std::mutex mutex_;
  std::deque<WaveHeader*> queue_;  // front is sounding
  std::uint64_t frontOffset_ = 0;  // bytes of the front buffer already taken
  std::uint64_t taken_ = 0;
};

}  // namespace orvane
