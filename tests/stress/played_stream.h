#pragma once
// Follows the device's output as it grows and checks it against what the feeder queued: each
// Play starts a session; a session's music is a prefix of the whole frames of the entries it
// queued, one after another, cut at most where Stop came; silence may stand only before a
// session's first entry, where the device had run dry before the next entry was queued, after
// the last entry queued, or after Stop. Anything else (a gap inside a track or at a boundary
// queued in time, a lost or repeated frame, a wrong track) fails at the first frame it shows.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace orvane::test {

class PlayedStream {
 public:
  // Play: a new session begins.
  void StartSession();
  // An entry of identified track `id` with `frames` whole frames was queued in the current
  // session; `positionAfter` is the device's position (bytes) read after the tick that queued
  // it, which tells whether the device could have run dry before it.
  void Queued(int id, std::uint64_t frames, std::uint64_t positionAfter);
  // Stop: the session ends after at least `positionBefore` bytes (read just before the Stop).
  void Stopped(std::uint64_t positionBefore);

  // Checks further output bytes (any length: a partial frame waits for the next call). False
  // at the first frame that no reading of the sessions allows; Failure() says why.
  bool Consume(std::string_view bytes);
  // After the device has closed: the output must end within the last session, at its end when
  // it was not stopped.
  bool Finish();
  const std::string& Failure() const { return failure_; }
  std::uint64_t FramesChecked() const { return framesSeen_; }
  std::size_t Sessions() const { return sessions_.size(); }
  // Track boundaries heard inside a session (one entry's last frame, then the next's first).
  std::uint64_t BoundariesHeard() const { return boundariesHeard_; }

 private:
  struct Entry {
    int id;
    std::uint64_t start;  // frame offset in the session
    std::uint64_t frames;
    bool mayFollowSilence;
  };
  struct Session {
    std::vector<Entry> entries;
    std::uint64_t frames = 0;
    bool stopped = false;
    std::uint64_t stopAtLeast = 0;  // frames
  };
  // A reading: in session `s` (-1 before the first) at frame offset `o`; `ended` once silence
  // was taken as the session's stop.
  using Reading = std::tuple<int, std::uint64_t, bool>;

  bool SilenceAllowed(const Session& session, std::uint64_t offset) const;
  bool Matches(const Session& session, std::uint64_t offset, int left, int right) const;
  bool MayEndAt(int s, std::uint64_t offset) const;
  void Step(int left, int right);
  std::size_t FollowTrack(std::string_view frames);
  std::string Describe(int left, int right) const;

  std::vector<Session> sessions_;
  std::set<Reading> readings_{{-1, 0, true}};
  std::string pending_;
  std::uint64_t framesSeen_ = 0;
  std::uint64_t boundariesHeard_ = 0;
  std::string failure_;
};

}  // namespace orvane::test
