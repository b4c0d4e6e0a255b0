#pragma once
// The two-slot feeder: playback works through the play list one whole track per device buffer,
// with two buffers in turn so the next track is always queued behind the sounding one. Nothing
// waits: each 100 ms tick runs FeedStep, which refills whichever slot the device gave back.
// The player engine owns a FeederState and drives these; nothing else does.

#include <cstdint>
#include <string>
#include <vector>

#include "library/game_folder.h"
#include "library/track_names.h"
#include "platform/failure.h"
#include "playback/wave_out.h"

namespace orvane {

using tDynamicByteArray = std::vector<std::uint8_t>;

// Which play-list entry a slot holds, and where its bytes lie in the stream the device has been
// given since Play (the device's position counts the same bytes).
struct SlotTrack {
  std::int32_t entry = -1;   // -1: nothing queued on the slot since Play
  std::uint64_t start = 0;   // where the queued bytes begin in the stream
  std::uint64_t length = 0;  // whole-frame bytes queued
  std::uint64_t from = 0;    // bytes of the track before the queued ones (0 unless resumed)
};

// All playback state, in one place. A slot is free when its header has WHDR_DONE set.
struct FeederState {
  bool Playing = false;        // from Play to the next Stop; stays on when the list runs out
  std::int32_t NextTrack = 0;  // next play-list entry to queue; meaningful while Playing
  tDynamicByteArray Buffer1;   // slot 1: one whole track
  WaveHeader Header1;
  tDynamicByteArray Buffer2;  // slot 2
  WaveHeader Header2;
  SlotTrack Track1;
  SlotTrack Track2;
  std::uint64_t QueuedBytes = 0;  // whole-frame bytes written to the device since Play
};

// Loads the named track whole into the slot's buffer and queues it. Throws FileError when the
// file cannot be opened or read, std::bad_alloc when it does not fit in memory; in both cases
// the header is untouched.
void PlayBlock(const GameFolder& game, const TrackName& name, tDynamicByteArray& buffer,
               WaveHeader& header, WaveOut& device);

// Play: marks both slots free, starts again from the first entry. Queues nothing itself.
void StartPlayback(FeederState& state);

// Stop: resets the device (silence at once, both slots given back) and clears Playing.
void StopPlayback(FeederState& state, WaveOut& device);

// Lets both slots' tracks go (their memory back to the system, not kept for the next Play).
// Only while stopped: the device must hold neither slot.
void ReleaseSlots(FeederState& state);

// One tick's feeding: while Playing, fills slot 1 and then slot 2 when free, each with the entry
// at NextTrack. An entry that cannot be loaded is skipped (NextTrack moves past it) and the
// next one is tried for the same slot, so the rest of the list still plays without a gap.
// Returns the entries skipped, in order.
std::vector<Failure> FeedStep(FeederState& state, const std::vector<TrackName>& playlist,
                              const GameFolder& game, WaveOut& device);

// Every entry has been queued and the device has given both slots back.
bool PlayedOut(const FeederState& state, std::size_t entries);

}  // namespace orvane
