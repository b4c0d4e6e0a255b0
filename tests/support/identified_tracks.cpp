/*
 * Writes tracks whose frames carry their own track id and number, and reads those numbers back out
 * of captured audio. ExpectedFrame holds the pattern for both the writer and the strict check,
 * CheckIdentifiedStream, which walks capture and list side by side. The measuring functions decode
 * the pair directly instead, so they can describe captures with gaps, losses or foreign music.
 * Nothing is kept between calls: each function scans the bytes it is given in frames of four, and
 * a partial frame at the end drops out of the division.
 */
#include "support/identified_tracks.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace orvane::test {

namespace {

struct Frame {
  std::int16_t left;
  std::int16_t right;
  bool IsSilence() const { return left == 0 && right == 0; }
  bool operator==(const Frame&) const = default;
};

// The casts to unsigned bytes matter where char is signed: a low byte of 0xff would otherwise
// extend its sign over the high byte. Bytes 0x34 0x12 give 0x1234. The caller must keep offset + 1
// inside the view.
std::int16_t SampleAt(std::string_view bytes, std::size_t offset) {
  const auto lo = static_cast<std::uint8_t>(bytes[offset]);
  const auto hi = static_cast<std::uint8_t>(bytes[offset + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

Frame FrameAt(std::string_view bytes, std::uint64_t index) {
  return {SampleAt(bytes, index * 4), SampleAt(bytes, index * 4 + 2)};
}

// Frame 0 carries 1, frame 32766 carries 32767 and frame 32767 carries 1 again, so the number
// stays positive in 16 bits and is never zero.
Frame ExpectedFrame(int id, std::uint64_t frame) {
  return {static_cast<std::int16_t>(id), static_cast<std::int16_t>(frame % kFrameFold + 1)};
}

void AppendSample(std::string& out, std::int16_t sample) {
  const auto value = static_cast<std::uint16_t>(sample);
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

std::string Describe(const Frame& frame) {
  if (frame.IsSilence()) return "silence";
  return "id " + std::to_string(frame.left) + " frame " + std::to_string(frame.right - 1) +
         " (left " + std::to_string(frame.left) + ", right " + std::to_string(frame.right) + ")";
}

std::string Expected(std::size_t entry, int id, std::uint64_t frame) {
  return "entry " + std::to_string(entry) + " (id " + std::to_string(id) + ") frame " +
         std::to_string(frame);
}

// With `from` at `total` the answer is true, so a capture that simply ends counts as silent from
// there.
bool OnlySilenceFrom(std::string_view captured, std::uint64_t from, std::uint64_t total) {
  for (std::uint64_t i = from; i < total; ++i)
    if (!FrameAt(captured, i).IsSilence()) return false;
  return true;
}

}  // namespace

std::string IdentifiedTrackBytes(int id, std::uint64_t byteLength) {
  // Id 0 is refused because silence has a left sample of 0, and larger ids would not fit the
  // 16-bit sample.
  if (id < 1 || id > kMaxTrackId) throw std::invalid_argument("track id out of range");
  std::string bytes;
  bytes.reserve(byteLength + 4);
  for (std::uint64_t frame = 0; bytes.size() < byteLength; ++frame) {
    const Frame f = ExpectedFrame(id, frame);
    AppendSample(bytes, f.left);
    AppendSample(bytes, f.right);
  }
  // The loop adds whole frames and may overshoot by up to three bytes. A length of 6 builds 8
  // bytes, cut back to one frame and the left sample of the next.
  bytes.resize(byteLength);
  return bytes;
}

std::string WriteIdentifiedTrack(const std::string& gameFolder, const std::string& name,
                                 const IdentifiedTrack& track) {
  const std::filesystem::path folder =
      std::filesystem::path(gameFolder) / "Music" / name.substr(0, 3);
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / (name + ".raw");
  const std::string bytes = IdentifiedTrackBytes(track.id, track.byteLength);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test flushes the buffer, so a write that fails only then is still noticed.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file.string();
}

std::vector<IdentifiedTrack> WriteIdentifiedList(const std::string& gameFolder,
                                                 const std::vector<std::uint64_t>& lengths,
                                                 std::vector<std::string>& names) {
  std::vector<IdentifiedTrack> list;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    // Ids start at 1 because IdentifiedTrackBytes throws for 0.
    const IdentifiedTrack track{static_cast<int>(i) + 1, lengths[i]};
    const std::string name = "snd_0" + std::to_string(i + 1);
    WriteIdentifiedTrack(gameFolder, name, track);
    list.push_back(track);
    names.push_back(name);
  }
  return list;
}

// The most frames a tolerated drop without silence may skip (about 12 ms).
constexpr std::uint64_t kMostDroppedFrames = 256;

// Two cursors move through the comparison: `at` in the capture and `f` in the current track. A
// matching frame advances both; a mismatch is tried against the early stop, then the tolerated
// drop, then the tolerated silence, and what none of them accepts becomes the failure text.
StreamCheck CheckIdentifiedStream(std::string_view captured,
                                  const std::vector<IdentifiedTrack>& tracks, StreamEnd end,
                                  Underruns underruns, std::uint64_t fromFrame) {
  StreamCheck check;
  const std::uint64_t total = captured.size() / 4;
  std::uint64_t at = 0;
  while (at < total && FrameAt(captured, at).IsSilence()) ++at;
  check.leadingSilence = at;

  // Turns fromFrame into an entry and a frame within it. With tracks of 100 and 50 frames, 120
  // starts at frame 20 of the second. A position exactly at a track's end moves to the next one,
  // which also steps over empty tracks.
  std::size_t firstEntry = 0;
  for (; firstEntry < tracks.size() && fromFrame >= WholeFrames(tracks[firstEntry].byteLength);
       ++firstEntry)
    fromFrame -= WholeFrames(tracks[firstEntry].byteLength);
  for (std::size_t entry = firstEntry; entry < tracks.size(); ++entry) {
    const IdentifiedTrack& track = tracks[entry];
    const std::uint64_t frames = WholeFrames(track.byteLength);
    std::uint64_t f = entry == firstEntry ? fromFrame : 0;
    while (f < frames) {
      // FrameAt does not check its index, so each read at `at` below depends on this test.
      const bool ended = at >= total;
      if (!ended && FrameAt(captured, at) == ExpectedFrame(track.id, f)) {
        ++check.matchedFrames;
        ++f;
        ++at;
        continue;
      }
      if (end == StreamEnd::kMayStopEarly && OnlySilenceFrom(captured, at, total)) {
        check.ok = true;
        return check;
      }
      std::string heard = ended ? "" : Describe(FrameAt(captured, at));
      // Requiring f > 0 keeps the tolerance inside a track: frames missing from its very start
      // belong to the boundary and must fail.
      if (!ended && underruns == Underruns::kTolerateDropsInsideTracks && f > 0) {
        const Frame skippedTo = FrameAt(captured, at);
        if (skippedTo.left == track.id && skippedTo.right >= 1) {
          const auto folded = static_cast<std::uint64_t>(skippedTo.right - 1);
          // Finds the next frame after f that carries the heard number. With f at 100 and 105
          // heard, folded is 104 and resumed is 104, so four frames were dropped. Adding
          // kFrameFold first keeps the unsigned subtraction from wrapping.
          const std::uint64_t resumed = f + (folded + kFrameFold - f % kFrameFold) % kFrameFold;
          // A repeated frame comes out almost a whole fold ahead, so the limit on dropped frames
          // rejects it.
          if (resumed > f && resumed - f <= kMostDroppedFrames && resumed < frames &&
              FrameAt(captured, at) == ExpectedFrame(track.id, resumed)) {
            ++check.underruns;
            check.underrunLostFrames += resumed - f;
            // Lost frames are counted as matched too, so that matchedFrames stays a position in
            // the concatenation. `at` stays put, and the next turn matches the frame there.
            check.matchedFrames += resumed - f;
            f = resumed;
            continue;
          }
        }
      }
      if (!ended && FrameAt(captured, at).IsSilence()) {
        std::uint64_t resume = at;
        while (resume < total && FrameAt(captured, resume).IsSilence()) ++resume;
        // When silence runs to the end of the capture, the zero frame stands in; its left sample
        // equals no valid id, so the gap is not tolerated.
        const Frame next = resume < total ? FrameAt(captured, resume) : Frame{0, 0};
        heard += " for " + std::to_string(resume - at) + " frames, then " + Describe(next);
        if (underruns != Underruns::kFail && f > 0 && next.left == track.id && next.right >= 1) {
          // The frame the track resumes at: the first one at or after f that carries the number.
          const auto folded = static_cast<std::uint64_t>(next.right - 1);
          const std::uint64_t resumed = f + (folded + kFrameFold - f % kFrameFold) % kFrameFold;
          // The loss after a silence has no limit of its own, but the track must resume before its
          // end. Resuming exactly at f counts as an underrun with no frames lost.
          if (resumed < frames) {
            ++check.underruns;
            check.underrunLostFrames += resumed - f;
            check.matchedFrames += resumed - f;
            f = resumed;
            at = resume;
            continue;
          }
        }
      }
      check.failure = ended ? "the capture ends before " + Expected(entry, track.id, f)
                            : "captured frame " + std::to_string(at) + ": expected " +
                                  Expected(entry, track.id, f) + ", heard " + heard;
      return check;
    }
  }
  // Every expected frame has been accounted for by now, so one more frame of music is a failure,
  // even from a listed track.
  for (; at < total; ++at) {
    if (!FrameAt(captured, at).IsSilence()) {
      check.failure = "captured frame " + std::to_string(at) +
                      ": expected silence after the last track, heard " +
                      Describe(FrameAt(captured, at));
      return check;
    }
  }
  check.ok = true;
  return check;
}

SplitCapture SplitSilence(std::string_view captured) {
  SplitCapture split;
  const std::uint64_t total = captured.size() / 4;
  std::uint64_t silent = 0;  // the run of silence so far
  for (std::uint64_t at = 0; at < total; ++at) {
    if (FrameAt(captured, at).IsSilence()) {
      ++silent;
      continue;
    }
    // A run is recorded only when music follows it and some came before, which leaves out leading
    // and trailing silence. Two silent frames, three of music, five silent, one of music and four
    // silent give a single run {3, 5}.
    if (silent > 0 && !split.music.empty())
      split.silences.push_back({split.music.size() / 4, silent});
    silent = 0;
    split.music.append(captured.substr(at * 4, 4));
  }
  return split;
}

std::vector<BoundaryReport> MeasureBoundaries(std::string_view captured,
                                              const std::vector<IdentifiedTrack>& tracks) {
  struct Seen {
    std::uint64_t firstIndex = 0, firstFrame = 0, lastIndex = 0, lastFrame = 0;
  };
  std::map<int, Seen> seen;
  const std::uint64_t total = captured.size() / 4;
  for (std::uint64_t i = 0; i < total; ++i) {
    const Frame f = FrameAt(captured, i);
    // A right sample below 1 is no frame number, and subtracting 1 from it would turn into a huge
    // unsigned value.
    if (f.IsSilence() || f.right < 1) continue;
    const auto frame = static_cast<std::uint64_t>(f.right - 1);
    // The first sighting fills both ends of the record, so a track heard for a single frame has
    // equal first and last. Later sightings move only the last.
    auto [it, fresh] = seen.try_emplace(f.left, Seen{i, frame, i, frame});
    if (!fresh) {
      it->second.lastIndex = i;
      it->second.lastFrame = frame;
    }
  }

  // Leaving out empty tracks pairs the audible ones on either side of them; the report keeps the
  // index of the earlier entry.
  std::vector<std::size_t> sounding;
  for (std::size_t entry = 0; entry < tracks.size(); ++entry)
    if (WholeFrames(tracks[entry].byteLength) > 0) sounding.push_back(entry);

  std::vector<BoundaryReport> reports;
  for (std::size_t k = 0; k + 1 < sounding.size(); ++k) {
    const IdentifiedTrack& a = tracks[sounding[k]];
    const IdentifiedTrack& b = tracks[sounding[k + 1]];
    BoundaryReport report{sounding[k], false, 0, 0};
    const auto sa = seen.find(a.id);
    const auto sb = seen.find(b.id);
    if (sa != seen.end() && sb != seen.end()) {
      report.found = true;
      // With the first track last heard at capture frame 999 and the next first heard at 1003,
      // three frames lie between. The arithmetic is signed because tracks heard out of order give
      // a negative figure.
      report.insertedFrames = static_cast<std::int64_t>(sb->second.firstIndex) -
                              static_cast<std::int64_t>(sa->second.lastIndex) - 1;
      const auto framesA = static_cast<std::int64_t>(WholeFrames(a.byteLength));
      // A track of 1000 frames last heard at frame 997 lost two, and a successor first heard at
      // frame 1 lost one: three in all.
      report.lostFrames = (framesA - 1 - static_cast<std::int64_t>(sa->second.lastFrame)) +
                          static_cast<std::int64_t>(sb->second.firstFrame);
    }
    reports.push_back(report);
  }
  return reports;
}

std::vector<InsideGap> GapsInsideTracks(std::string_view captured) {
  std::vector<InsideGap> gaps;
  const std::uint64_t total = captured.size() / 4;
  Frame last{0, 0};
  std::uint64_t silent = 0;
  for (std::uint64_t i = 0; i < total; ++i) {
    const Frame f = FrameAt(captured, i);
    if (f.IsSilence()) {
      ++silent;
      continue;
    }
    // `last` starts as silence, so the first music frame reports nothing. A change of id reports
    // nothing either, and the silence before it is forgotten.
    if (f.left == last.left && last.right >= 1 && f.right >= 1) {
      // Frame numbers run 1..kFrameFold and then start again at 1.
      const auto due = static_cast<std::uint64_t>(last.right) % kFrameFold + 1;
      // After number 10, 11 is due; hearing 14 means three were lost. After 32767 the due number
      // is 1, so the fold itself is no loss.
      const std::uint64_t lost =
          (static_cast<std::uint64_t>(f.right) + kFrameFold - due) % kFrameFold;
      if (silent > 0 || lost > 0)
        gaps.push_back({i, f.left, static_cast<std::uint64_t>(last.right - 1), silent, lost});
    }
    last = f;
    silent = 0;
  }
  return gaps;
}

namespace {

// Where frame `f` of the capture lies in the concatenation of `tracks`.
std::optional<std::uint64_t> StreamFrameOf(const Frame& f,
                                           const std::vector<IdentifiedTrack>& tracks) {
  // Sums the whole frames of the tracks already passed. With tracks 1 and 2 of 100 and 50 frames,
  // the pair (2, 5) lies at 100 + 4 = 104.
  std::uint64_t start = 0;
  for (const IdentifiedTrack& track : tracks) {
    if (track.id == f.left && f.right >= 1) return start + static_cast<std::uint64_t>(f.right - 1);
    start += WholeFrames(track.byteLength);
  }
  return std::nullopt;  // music that belongs to no track of the list
}

}  // namespace

std::optional<std::uint64_t> LastHeardStreamFrame(std::string_view captured,
                                                  const std::vector<IdentifiedTrack>& tracks) {
  // The test comes before the decrement, so index 0 is still visited and an empty capture ends at
  // once without wrapping.
  for (std::uint64_t i = captured.size() / 4; i-- > 0;) {
    const Frame f = FrameAt(captured, i);
    if (f.IsSilence()) continue;
    const std::optional<std::uint64_t> at = StreamFrameOf(f, tracks);
    // Foreign music ends the search with nothing, rather than falling back to an earlier frame
    // that is in the list.
    if (!at) return std::nullopt;
    return *at + 1;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> FirstHeardStreamFrame(std::string_view captured,
                                                   const std::vector<IdentifiedTrack>& tracks) {
  for (std::uint64_t i = 0; i < captured.size() / 4; ++i) {
    const Frame f = FrameAt(captured, i);
    // Gives the place of the frame itself, whereas LastHeardStreamFrame gives the place just after
    // it.
    if (!f.IsSilence()) return StreamFrameOf(f, tracks);
  }
  return std::nullopt;
}

std::optional<HeardFrame> LastHeardFrameOf(std::string_view captured, int id) {
  for (std::uint64_t i = captured.size() / 4; i-- > 0;) {
    const Frame f = FrameAt(captured, i);
    // Frames of other tracks are passed over here. The right sample is already the frame number
    // plus one, so it serves as trackEnd unchanged: frame 9 carries 10.
    if (f.left == id && f.right >= 1) return HeardFrame{i + 1, static_cast<std::uint64_t>(f.right)};
  }
  return std::nullopt;
}

}  // namespace orvane::test
