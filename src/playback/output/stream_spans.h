#pragma once
// Where the queued bytes went in a sound server's stream, by the server's byte index: silence
// written between them (a lead-in, a tail) is no part of them. Set against the byte being heard,
// they tell how many of the queued bytes have been heard.

#include <algorithm>
#include <cstdint>
#include <deque>

namespace orvane {

class StreamSpans {
 public:
  // `length` queued bytes went into the stream from `start` on, behind those added before.
  void Add(std::int64_t start, std::uint64_t length) {
    if (!spans_.empty() && spans_.back().start + Signed(spans_.back().length) == start) {
      spans_.back().length += length;
      return;
    }
    spans_.push_back({start, length});
  }

  // The queued bytes heard once the stream's byte at `index` is being heard. Only the first
  // span can be partly heard: the others lie after it.
  std::uint64_t HeardBy(std::int64_t index) const {
    std::uint64_t heard = dropped_;
    for (const Span& span : spans_) {
      if (index <= span.start) break;
      heard += std::min<std::uint64_t>(span.length, static_cast<std::uint64_t>(index - span.start));
    }
    return heard;
  }

  // Forgets the spans heard through by `index`; what they held still counts as heard.
  void DropHeard(std::int64_t index) {
    while (!spans_.empty() && spans_.front().start + Signed(spans_.front().length) <= index) {
      dropped_ += spans_.front().length;
      spans_.pop_front();
    }
  }

  // Every queued byte written has been heard through.
  bool AllHeard() const { return spans_.empty(); }

  // Nothing queued in the stream, nothing heard.
  void Clear() {
    spans_.clear();
    dropped_ = 0;
  }

 private:
  struct Span {
    std::int64_t start;
    std::uint64_t length;
  };
  static std::int64_t Signed(std::uint64_t length) { return static_cast<std::int64_t>(length); }

  std::deque<Span> spans_;     // not yet all heard
  std::uint64_t dropped_ = 0;  // bytes of the spans heard through and forgotten
};

}  // namespace orvane
