/*
 * Turns separate buffers into one continuous byte stream. Push appends headers, Fill copies from
 * the front one, and a header goes back to its owner when WHDR_DONE is set, either as its last
 * byte is copied or later through GiveBackHeard. One mutex guards both queues, the front offset
 * and the count.
 */
#include "playback/output/buffer_queue.h"

#include <algorithm>
#include <cstring>

#include "library/audio_format.h"

namespace orvane {

void BufferQueue::Push(WaveHeader& header) {
  const std::uint64_t length = WholeFrameBytes(header.dwBufferLength);
  if (length == 0) {
    header.dwFlags.store(WHDR_DONE, std::memory_order_release);
    return;
  }
  // Cleared before queueing: once queued, Fill may mark the header done, and a later clear would
  // erase that.
  header.dwFlags.store(0, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  queue_.push_back(&header);
}

std::uint64_t BufferQueue::Fill(std::uint8_t* into, std::uint64_t length) {
  std::lock_guard lock(mutex_);
  std::uint64_t filled = 0;
  while (filled < length && !queue_.empty()) {
    WaveHeader* header = queue_.front();
    const std::uint64_t size = WholeFrameBytes(header->dwBufferLength);
    // For a request of 1000 bytes and a front buffer of 600 with 400 taken, this copies 200; the
    // next buffer supplies the rest.
    const std::uint64_t count = std::min(length - filled, size - frontOffset_);
    std::memcpy(into + filled, header->lpData + frontOffset_, count);
    filled += count;
    frontOffset_ += count;
    if (frontOffset_ == size) {
      queue_.pop_front();
      frontOffset_ = 0;
      // Once done, the owner may refill the header and buffer: never touch them again.
      if (done_ == DoneWhen::kHeard)
        unheard_.push_back({header, taken_ + filled});
      else
        header->dwFlags.store(WHDR_DONE, std::memory_order_release);
    }
  }
  // Added only after the loop, so `taken_ + filled` above is the stream position where a buffer
  // ends.
  taken_ += filled;
  return filled;
}

void BufferQueue::GiveBackHeard(std::uint64_t heard) {
  std::lock_guard lock(mutex_);
  // Ends are in stream order, so the first one beyond `heard` stops the search.
  while (!unheard_.empty() && unheard_.front().end <= heard) {
    unheard_.front().header->dwFlags.store(WHDR_DONE, std::memory_order_release);
    unheard_.pop_front();
  }
}

void BufferQueue::GiveBackAll() {
  std::lock_guard lock(mutex_);
  for (const Unheard& taken : unheard_)
    taken.header->dwFlags.store(WHDR_DONE, std::memory_order_release);
  unheard_.clear();
  for (WaveHeader* header : queue_) header->dwFlags.store(WHDR_DONE, std::memory_order_release);
  queue_.clear();
  // An offset left from a partly taken buffer would cut off the start of the next one pushed.
  frontOffset_ = 0;
  taken_ = 0;
}

std::uint64_t BufferQueue::Taken() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

bool BufferQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return queue_.empty();
}

}  // namespace orvane
