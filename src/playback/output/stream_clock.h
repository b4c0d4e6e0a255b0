#pragma once
// Where a sound server is in our stream, by our own reckoning: the byte the server last said it
// was playing, run on at the track format's rate since it said so. The server's word comes
// seldom (a timing answer, the notice that it started, the notice that it ran dry), and each
// one puts the clock right; between them nothing is asked. Two bounds keep the reckoning
// honest: it never passes what the server has taken from us, and it runs on at most kRunOn past
// the server's last sign of life, so the clock of a server that stopped answering stands within
// that of the last sound. Plain arithmetic on the times it is given: the caller's clock is the
// server's, a test's is its own.

#include <cstdint>

namespace orvane {

class StreamClock {
 public:
  using Micros = std::int64_t;  // a moment on the caller's monotonic clock

  // The clock of a server that stopped stands within a second of the last sound: what was being
  // heard at its last sign of life was heard. A live server asks for more at least once a
  // second, so its clock stands at most for the few ms its request comes late.
  static constexpr Micros kRunOn = 980'000;

  // Forgets everything: the clock stands at `index` (a stream just flushed, or just made) until
  // it is told that the server plays.
  void Restart(std::int64_t index, Micros at);

  // The server's timing answer: at `at` it was playing the byte at `index`, and `playing` says
  // whether it was passing our bytes on. A stream that ran dry is not passing any on by the
  // server's word, and yet its sink still plays what it holds: the clock runs on to where it
  // ran dry.
  void Report(std::int64_t index, bool playing, Micros at);

  // The server started passing our bytes on (first, after a flush, or again after it ran dry):
  // the clock runs from where it stands.
  void Started(Micros at);

  // The server ran out of bytes at `index`, having passed on all it was given; its sink plays
  // what it holds by `heardBy`. The clock stands at `index` from then on, until Started.
  void RanDry(std::int64_t index, Micros at, Micros heardBy);

  // Something came from the server at `at` (it asked for more, answered or told a notice).
  void Alive(Micros at);

  // The server has been given every byte before `index`: the clock never passes it.
  void Taken(std::int64_t index) { taken_ = index; }

  // The stream is held where it is (corked, or its server lost), and goes on from there.
  void Hold(Micros at);
  void Go(Micros at);

  // The byte being heard at `now`.
  std::int64_t Heard(Micros now) const;

  // The clock runs: the server passes our bytes on (or plays out what it holds), and the stream
  // is not held.
  bool Running() const { return running_; }

  // When the server last gave a sign of life.
  Micros LastLife() const { return lastLife_; }

 private:
  std::int64_t Reckoned(Micros now) const;

  std::int64_t index_ = 0;  // the byte heard at at_, as the server last told or as reckoned
  Micros at_ = 0;
  bool running_ = false;    // the server passes our bytes on, and the stream is not held
  bool held_ = false;       // corked, or lost: stands whatever the server says
  std::int64_t taken_ = 0;  // every byte before it is in the server's hands
  Micros lastLife_ = 0;
  bool dry_ = false;  // ran dry at dryIndex_, all of it heard by heardBy_
  std::int64_t dryIndex_ = 0;
  Micros heardBy_ = 0;
};

}  // namespace orvane
