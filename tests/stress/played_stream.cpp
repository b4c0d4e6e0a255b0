/*
 * Checks 16-bit stereo output by tracking the positions in the queued sessions that could still
 * explain the frames heard so far. StartSession, Queued and Stopped build up sessions_, while
 * Consume cuts bytes into 4-byte frames and moves readings_ on, through FollowTrack where a single
 * reading runs inside a track and through Step otherwise. When no reading is left, failure_ takes
 * the reason and checking stops. An entry or a Stop must be reported before the output it explains
 * is consumed, because a dropped reading does not come back.
 */
#include "played_stream.h"

#include <algorithm>
#include <cstring>

#include "support/identified_tracks.h"

namespace orvane::test {

namespace {

// Reads a little-endian signed sample. Going through uint8_t keeps a low byte of 0x80 or more from
// spilling its sign into the high half.
int SampleAt(std::string_view bytes, std::size_t at) {
  const auto lo = static_cast<std::uint8_t>(bytes[at]);
  const auto hi = static_cast<std::uint8_t>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

// The offset of the first byte at or after `from` that is not zero, or `to`. Long runs of
// silence are the bulk of what a device plays while stopped: they are compared a block at a
// time, which keeps the check ahead of the device even in a sanitizer build.
std::size_t FirstNonZero(std::string_view bytes, std::size_t from, std::size_t to) {
  static const char kZeros[4096] = {};
  while (to - from >= sizeof kZeros && std::memcmp(bytes.data() + from, kZeros, sizeof kZeros) == 0)
    from += sizeof kZeros;
  while (from < to && bytes[from] == 0) ++from;
  return from;
}

}  // namespace

void PlayedStream::StartSession() {
  sessions_.emplace_back();
}

void PlayedStream::Queued(int id, std::uint64_t frames, std::uint64_t positionAfter) {
  Session& session = sessions_.back();
  // The device still had frames of earlier entries when this one was in the queue: no gap.
  const bool mayFollowSilence = positionAfter / 4 >= session.frames;
  // The start is the session's total before this entry is added, so entries stay sorted for the
  // binary search in Matches. A position of 4000 bytes is frame 1000: with 1000 frames queued
  // earlier silence may come first, with 1001 it may not.
  session.entries.push_back({id, session.frames, frames, mayFollowSilence});
  session.frames += frames;
}

void PlayedStream::Stopped(std::uint64_t positionBefore) {
  Session& session = sessions_.back();
  session.stopped = true;
  // The cap keeps the limit reachable: with 1000 frames queued and a position of 4800 bytes, 1200
  // becomes 1000, which a reading can still reach.
  session.stopAtLeast = std::min(positionBefore / 4, session.frames);
}

bool PlayedStream::SilenceAllowed(const Session& session, std::uint64_t offset) const {
  if (offset == 0 || offset >= session.frames) return true;
  for (const Entry& entry : session.entries)
    if (entry.start == offset && entry.mayFollowSilence) return true;
  return false;
}

bool PlayedStream::Matches(const Session& session, std::uint64_t offset, int left,
                           int right) const {
  if (offset >= session.frames) return false;
  // The entry holding the frame: the last one starting at or before it with frames.
  auto it = std::upper_bound(session.entries.begin(), session.entries.end(), offset,
                             [](std::uint64_t at, const Entry& entry) { return at < entry.start; });
  while (it != session.entries.begin()) {
    --it;
    if (it->frames > 0 && offset < it->start + it->frames) {
      // The right sample counts from 1 and wraps: frame 0 expects 1, frame kFrameFold - 1 expects
      // kFrameFold, the next one 1 again.
      const std::uint64_t frame = offset - it->start;
      return left == it->id && right == static_cast<int>(frame % kFrameFold + 1);
    }
  }
  return false;
}

bool PlayedStream::MayEndAt(int s, std::uint64_t offset) const {
  if (s < 0) return true;
  const Session& session = sessions_[static_cast<std::size_t>(s)];
  return session.stopped && offset >= session.stopAtLeast;
}

void PlayedStream::Step(int left, int right) {
  std::set<Reading> next;
  std::uint64_t boundaries = 0;
  const bool silence = left == 0 && right == 0;
  for (const auto& [s, o, ended] : readings_) {
    if (silence) {
      // Silence leaves the offset alone and may split a reading in two, one waiting in the session
      // and one ended. Repeating the step gives the same set, which lets Consume take a whole
      // silent run with one call.
      if (!ended && s >= 0 && SilenceAllowed(sessions_[static_cast<std::size_t>(s)], o))
        next.insert({s, o, false});
      if (MayEndAt(s, o)) next.insert({s, o, true});
      continue;
    }
    if (!ended && s >= 0 && Matches(sessions_[static_cast<std::size_t>(s)], o, left, right)) {
      next.insert({s, o + 1, false});
      if (o > 0 && right == 1) ++boundaries;
    }
    // The session ended here and a later one began; sessions in between played nothing.
    if (!MayEndAt(s, o)) continue;
    for (std::size_t t = static_cast<std::size_t>(s + 1); t < sessions_.size(); ++t) {
      if (Matches(sessions_[t], 0, left, right)) next.insert({static_cast<int>(t), 1, false});
      // Session t can be passed over only when it was stopped with no frame required. From session
      // 0, with 1 stopped at 0 and 2 not stopped, the loop tries 1, then 2, and ends.
      if (!(sessions_[t].stopped && sessions_[t].stopAtLeast == 0)) break;
    }
  }
  if (boundaries > 0) ++boundariesHeard_;
  // Describe lists the readings as they stood before this frame, so it must run before readings_
  // is replaced.
  if (next.empty() && failure_.empty()) failure_ = Describe(left, right);
  readings_ = std::move(next);
}

std::string PlayedStream::Describe(int left, int right) const {
  std::string text = "output frame " + std::to_string(framesSeen_) + " is " +
                     (left == 0 && right == 0
                          ? std::string("silence")
                          : "id " + std::to_string(left) + " frame " + std::to_string(right - 1)) +
                     ", which no reading allows; it could have been:";
  for (const auto& [s, o, ended] : readings_) {
    text += "\n  session " + std::to_string(s) + " at frame " + std::to_string(o);
    if (ended) {
      text += " (stopped)";
      continue;
    }
    if (s < 0) continue;
    const Session& session = sessions_[static_cast<std::size_t>(s)];
    text += " of " + std::to_string(session.frames) + " queued";
    for (const Entry& entry : session.entries) {
      if (entry.frames > 0 && o >= entry.start && o < entry.start + entry.frames) {
        text += ", inside id " + std::to_string(entry.id) + " at its frame " +
                std::to_string(o - entry.start);
        break;
      }
      if (entry.start == o) {
        text += ", before id " + std::to_string(entry.id) +
                (entry.mayFollowSilence ? "" : " (queued in time: no gap allowed)");
        break;
      }
    }
  }
  return text;
}

bool PlayedStream::Consume(std::string_view bytes) {
  pending_.append(bytes);
  const std::size_t whole = pending_.size() / 4 * 4;
  std::size_t at = 0;
  while (at < whole && failure_.empty()) {
    const int left = SampleAt(pending_, at);
    const int right = SampleAt(pending_, at + 2);
    if (left == 0 && right == 0) {
      // A run of silence does what one silent frame does.
      const std::size_t end = FirstNonZero(pending_, at, whole) / 4 * 4;
      // The end is rounded down to a frame: from 0, a first non-zero byte at 14 gives 12, three
      // silent frames. Step runs before framesSeen_ grows, so a failure names the first of them.
      Step(0, 0);
      framesSeen_ += (end - at) / 4;
      at = end;
      continue;
    }
    if (std::size_t run = FollowTrack(std::string_view(pending_).substr(at, whole - at))) {
      framesSeen_ += run;
      at += run * 4;
      continue;
    }
    Step(left, right);
    ++framesSeen_;
    at += 4;
  }
  pending_.erase(0, at);
  return failure_.empty();
}

std::size_t PlayedStream::FollowTrack(std::string_view frames) {
  // The common case, one reading inside a track with nothing else possible: the frames that
  // go on with that track are taken in one go.
  if (readings_.size() != 1) return 0;
  const auto [s, o, ended] = *readings_.begin();
  // A reading that may already end can also go on into a later session, and that branching is
  // Step's work.
  if (ended || s < 0 || MayEndAt(s, o)) return 0;
  const Session& session = sessions_[static_cast<std::size_t>(s)];
  for (const Entry& entry : session.entries) {
    // An entry's first frame is left to Step, which counts boundaries: an entry at 100 with 50
    // frames is followed here from offsets 101 to 149.
    if (entry.frames == 0 || o <= entry.start || o >= entry.start + entry.frames) continue;
    std::uint64_t offset = o;
    std::size_t run = 0;
    for (; run * 4 + 4 <= frames.size() && offset < entry.start + entry.frames; ++run, ++offset) {
      const std::uint64_t frame = offset - entry.start;
      if (SampleAt(frames, run * 4) != entry.id ||
          SampleAt(frames, run * 4 + 2) != static_cast<int>(frame % kFrameFold + 1))
        break;
    }
    if (run > 0) readings_ = {{s, offset, false}};
    return run;
  }
  return 0;
}

bool PlayedStream::Finish() {
  if (!failure_.empty()) return false;
  // Without sessions this is -1, the index of the starting reading, so an output that is empty or
  // pure silence passes.
  const int last = static_cast<int>(sessions_.size()) - 1;
  for (const auto& [s, o, ended] : readings_) {
    if (s != last) continue;
    if (s < 0) return true;
    const Session& session = sessions_[static_cast<std::size_t>(s)];
    // With 1000 frames queued, an unstopped session must be heard to exactly 1000; one stopped at
    // 600 passes from 600 on.
    if (session.stopped ? o >= session.stopAtLeast : o == session.frames) return true;
  }
  failure_ = "the output ends before the last session's queued frames were all heard";
  for (const auto& [s, o, ended] : readings_)
    failure_ += "\n  session " + std::to_string(s) + " at frame " + std::to_string(o);
  if (last >= 0)
    failure_ +=
        "\n  (the last session queued " + std::to_string(sessions_.back().frames) + " frames)";
  return false;
}

}  // namespace orvane::test
