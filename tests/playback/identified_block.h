#pragma once
// A buffer of identified frames and its header, as a feeder slot would hold them, for tests that
// write to the wave output layer directly.

#include <memory>
#include <string>
#include <vector>

#include "playback/output/wave_header.h"
#include "support/identified_tracks.h"

namespace orvane::test {

struct Block {
  explicit Block(IdentifiedTrack t) : track(t), bytes(IdentifiedTrackBytes(t.id, t.byteLength)) {
    header.lpData = reinterpret_cast<const std::uint8_t*>(bytes.data());
    header.dwBufferLength = bytes.size();
  }
  IdentifiedTrack track;
  std::string bytes;
  WaveHeader header;
};

// One block per length, with ids 1, 2, ... in order.
inline std::vector<std::unique_ptr<Block>> MakeBlocks(const std::vector<std::uint64_t>& lengths,
                                                      int firstId = 1) {
  std::vector<std::unique_ptr<Block>> blocks;
  for (std::size_t i = 0; i < lengths.size(); ++i)
    blocks.push_back(
        std::make_unique<Block>(IdentifiedTrack{firstId + static_cast<int>(i), lengths[i]}));
  return blocks;
}

inline std::vector<IdentifiedTrack> TracksOf(const std::vector<std::unique_ptr<Block>>& blocks) {
  std::vector<IdentifiedTrack> tracks;
  for (const auto& b : blocks) tracks.push_back(b->track);
  return tracks;
}

}  // namespace orvane::test
