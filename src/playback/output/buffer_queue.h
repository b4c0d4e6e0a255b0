#pragma once
// The queue every output backend plays from: buffers back to back in the order written, each
// marked done once its last byte has been taken (or, for a backend that hands its bytes to a
// server holding seconds of them, once they have been heard), and a count of the bytes taken
// since the last reset. The backend's audio thread calls Fill; the window thread queues and
// resets. The lock is held only for a copy of one request, so neither side waits for long.

#include <cstdint>
#include <deque>
#include <mutex>

#include "playback/output/wave_header.h"

namespace orvane {

class BufferQueue {
 public:
  enum class DoneWhen {
    kTaken,  // the last byte has been copied out
    kHeard,  // the last byte has been heard, as told by GiveBackHeard
  };
  explicit BufferQueue(DoneWhen done = DoneWhen::kTaken) : done_(done) {}

  // Queues the buffer's whole frames behind the others. An empty one is done at once.
  void Push(WaveHeader& header);

  // Copies up to `length` bytes of the queued buffers into `into` and returns how many; the
  // rest of `into` is left alone. Buffers fully copied are marked done and never touched again.
  std::uint64_t Fill(std::uint8_t* into, std::uint64_t length);

  // With DoneWhen::kHeard: marks done every buffer taken whole whose bytes lie within the
  // first `heard` bytes taken since the last reset. Until then its owner keeps it as it was, so
  // that what the server held and lost can be queued again from it.
  void GiveBackHeard(std::uint64_t heard);

  // Gives every queued buffer back done and sets the count of bytes taken to 0.
  void GiveBackAll();

  // Bytes taken since the last GiveBackAll.
  std::uint64_t Taken() const;
  bool Empty() const;

 private:
  struct Unheard {
    WaveHeader* header;
    std::uint64_t end;  // the count of bytes taken at its last byte
  };

  const DoneWhen done_;
  mutable std::mutex mutex_;
  std::deque<WaveHeader*> queue_;  // front is sounding
  std::deque<Unheard> unheard_;    // taken whole, not yet heard through (DoneWhen::kHeard)
  std::uint64_t frontOffset_ = 0;  // bytes of the front buffer already taken
  std::uint64_t taken_ = 0;
};

}  // namespace orvane
