#pragma once
// The two-slot feeder: playback works through the play list one whole track per device buffer,
// with two buffers in turn so the next track is always queued behind the sounding one. Nothing
// waits: each 100 ms tick runs FeedStep, which refills whichever slot the device gave back.
// The player engine owns a FeederState and drives these; nothing else does.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "library/game_folder.h"
#include "library/track_names.h"
#include "platform/failure.h"
#include "playback/output/wave_out.h"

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

// A stretch of one entry handed to the device, where it lies in the stream since Play. The
// device's position in that stream against these tells which entry is being heard, also after
// the slot that held it has been refilled while its last moments were still sounding.
struct QueuedSpan {
  std::size_t entry = 0;
  std::uint64_t start = 0;        // stream position of its first byte
  std::uint64_t length = 0;       // whole-frame bytes, never 0
  std::uint64_t from = 0;         // bytes of the track before it (0 unless resumed)
  std::uint64_t trackLength = 0;  // whole-frame bytes of the whole track

  std::uint64_t End() const { return start + length; }
};

// One of the two slots: a buffer holding one whole track, the device's header for it, and what
// it holds. It is free when its header has WHDR_DONE set.
struct Slot {
  tDynamicByteArray Buffer;
  WaveHeader Header;
  SlotTrack Track;
};

// The feeder's state, in one place; whether playback is on is the engine's transport state.
struct FeederState {
  std::int32_t NextTrack = 0;     // next play-list entry to queue; meaningful while playing
  std::array<Slot, 2> Slots;      // slot 1, then slot 2: filled in that order at each tick
  std::uint64_t QueuedBytes = 0;  // whole-frame bytes written to the device since Play
  // What was queued and may still be heard, oldest first; empty tracks are left out, since
  // nothing of them sounds.
  std::deque<QueuedSpan> Queued;

  // Each slot's buffer and header by the names the program gives them.
  tDynamicByteArray& Buffer1() { return Slots[0].Buffer; }
  tDynamicByteArray& Buffer2() { return Slots[1].Buffer; }
  WaveHeader& Header1() { return Slots[0].Header; }
  WaveHeader& Header2() { return Slots[1].Header; }
  const tDynamicByteArray& Buffer1() const { return Slots[0].Buffer; }
  const tDynamicByteArray& Buffer2() const { return Slots[1].Buffer; }
  const WaveHeader& Header1() const { return Slots[0].Header; }
  const WaveHeader& Header2() const { return Slots[1].Header; }
};

// Loads the named track whole into the slot's buffer and queues it. Throws FileError when the
// file cannot be opened or read, std::bad_alloc when it does not fit in memory; in both cases
// the header is untouched.
void PlayBlock(const GameFolder& game, const TrackName& name, tDynamicByteArray& buffer,
               WaveHeader& header, WaveOut& device);

// Play: marks both slots free, starts again from the first entry. Queues nothing itself.
void StartPlayback(FeederState& state);

// Stop: resets the device (silence at once, both slots given back); nothing queued is heard.
void StopPlayback(FeederState& state, WaveOut& device);

// Lets both slots' tracks go (their memory back to the system, not kept for the next Play).
// Only while stopped: the device must hold neither slot.
void ReleaseSlots(FeederState& state);

// One tick's feeding, while playing: fills slot 1 and then slot 2 when free, each with the entry
// at NextTrack. An entry that cannot be loaded is skipped (NextTrack moves past it) and the
// next one is tried for the same slot, so the rest of the list still plays without a gap. Once
// the whole list is queued, the device is told to drain. Returns the entries skipped, in order.
std::vector<Failure> FeedStep(FeederState& state, const std::vector<TrackName>& playlist,
                              const GameFolder& game, WaveOut& device);

// Every entry has been queued and the device has given both slots back.
bool PlayedOut(const FeederState& state, std::size_t entries);

// The span sounding at stream position `at`; none before the first and after the last.
std::optional<QueuedSpan> SpanAt(const FeederState& state, std::uint64_t at);

// Forgets the spans that ended before stream position `before`.
void ForgetSpansBefore(FeederState& state, std::uint64_t before);

// On a device opened afresh after a loss: queues again what the slots still hold, from stream
// position `at` on, the older slot first. Not before the oldest track still held, whose
// predecessor is gone from memory: returns the stream position the queue now starts from, none
// when the slots held nothing more to hear.
std::optional<std::uint64_t> Requeue(FeederState& state, WaveOut& device, std::uint64_t at);

}  // namespace orvane
