#include "playback/feeder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <utility>

#include "library/audio_format.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/physical_memory.h"

namespace orvane {

namespace {

// A track is held whole in memory. One larger than half the machine's memory is refused as not
// fitting before anything is allocated: with overcommitted memory the allocation itself could
// succeed and filling it would end the program.
std::uint64_t LargestTrackBytes() {
  const std::uint64_t memory = PhysicalMemoryBytes();
  if (memory == 0) return std::numeric_limits<std::uint64_t>::max();
  return memory / 2;
}

}  // namespace

void PlayBlock(const GameFolder& game, const TrackName& name, tDynamicByteArray& buffer,
               WaveHeader& header, WaveOut& device) {
  {
    fs::ReadOnlyFile file(game.TrackPath(name));
    const std::uint64_t size = file.Size();
    if (size > LargestTrackBytes()) throw std::bad_alloc();
    // Growing a vector copies the old contents into the new block before freeing it, which
    // would hold three tracks at once; the slot's old track is done, so let it go first.
    if (size > buffer.capacity()) tDynamicByteArray().swap(buffer);
    buffer.resize(size);
    file.ReadExactly(buffer.data(), buffer.size());
  }  // the file is closed here, and on every throw above
  header.lpData = buffer.data();
  header.dwBufferLength = buffer.size();
  header.dwFlags.store(0, std::memory_order_relaxed);
  device.Write(header);
}

void StartPlayback(FeederState& state) {
  for (Slot& slot : state.Slots) {
    slot.Header.dwFlags.store(WHDR_DONE, std::memory_order_relaxed);
    slot.Track = {};
  }
  state.NextTrack = 0;
  state.QueuedBytes = 0;
  state.Queued.clear();
}

void StopPlayback(FeederState& state, WaveOut& device) {
  device.Reset();
  state.Queued.clear();
}

void ReleaseSlots(FeederState& state) {
  for (Slot& slot : state.Slots) {
    tDynamicByteArray().swap(slot.Buffer);
    slot.Header.lpData = nullptr;
    slot.Header.dwBufferLength = 0;
    slot.Track = {};
  }
}

namespace {

// Fills one free slot with the entry at NextTrack. An entry that cannot be loaded is skipped
// and reported, and the next one is tried for the same slot, so one missing file neither
// stops the list nor leaves a gap.
void FillSlot(FeederState& state, const std::vector<TrackName>& playlist, const GameFolder& game,
              WaveOut& device, Slot& slot, std::vector<Failure>& failures) {
  while (static_cast<std::size_t>(state.NextTrack) < playlist.size()) {
    const std::int32_t entry = state.NextTrack;
    const TrackName& name = playlist[static_cast<std::size_t>(entry)];
    ++state.NextTrack;
    std::optional<Failure> failure =
        Attempt(name, [&] { PlayBlock(game, name, slot.Buffer, slot.Header, device); });
    if (!failure) {
      SlotTrack& track = slot.Track;
      track = {entry, state.QueuedBytes, WholeFrameBytes(slot.Header.dwBufferLength)};
      if (track.length > 0)
        state.Queued.push_back(
            {static_cast<std::size_t>(entry), track.start, track.length, 0, track.length});
      state.QueuedBytes += track.length;
      return;
    }
    failures.push_back(std::move(*failure));
  }
}

bool Due(const FeederState& state, const std::vector<TrackName>& playlist) {
  return state.NextTrack >= 0 && static_cast<std::size_t>(state.NextTrack) < playlist.size();
}

}  // namespace

std::vector<Failure> FeedStep(FeederState& state, const std::vector<TrackName>& playlist,
                              const GameFolder& game, WaveOut& device) {
  std::vector<Failure> failures;
  // Slot 1 first, then slot 2: so a tick queues at most one track per slot, in list order.
  for (Slot& slot : state.Slots)
    if (Due(state, playlist) && slot.Header.IsDone())
      FillSlot(state, playlist, game, device, slot, failures);
  // The whole list is queued: the device plays it to its last frame, not waiting for more.
  if (!Due(state, playlist)) device.Drain();
  return failures;
}

bool PlayedOut(const FeederState& state, std::size_t entries) {
  return state.NextTrack >= 0 && static_cast<std::size_t>(state.NextTrack) >= entries &&
         std::all_of(state.Slots.begin(), state.Slots.end(),
                     [](const Slot& slot) { return slot.Header.IsDone(); });
}

std::optional<QueuedSpan> SpanAt(const FeederState& state, std::uint64_t at) {
  for (const QueuedSpan& span : state.Queued)
    if (at >= span.start && at < span.End()) return span;
  return std::nullopt;
}

void ForgetSpansBefore(FeederState& state, std::uint64_t before) {
  while (!state.Queued.empty() && state.Queued.front().End() < before) state.Queued.pop_front();
}

std::optional<std::uint64_t> Requeue(FeederState& state, WaveOut& device, std::uint64_t at) {
  // The older slot first: the one whose track starts earlier in the stream.
  std::array<Slot*, 2> slots{&state.Slots[0], &state.Slots[1]};
  if (slots[1]->Track.start < slots[0]->Track.start) std::swap(slots[0], slots[1]);
  std::optional<std::uint64_t> from;
  for (Slot* slot : slots) {
    SlotTrack& track = slot->Track;
    // A slot whose track was heard through has nothing left to queue.
    if (track.entry < 0 || track.start + track.length <= at) continue;
    if (!from) {
      at = std::max(at, track.start);
      const std::uint64_t skip = at - track.start;
      track.from += skip;
      track.start = at;
      track.length -= skip;
      slot->Header.lpData = slot->Buffer.data() + track.from;
      slot->Header.dwBufferLength = track.length;
      from = at;
    }
    device.Write(slot->Header);
  }
  return from;
}

}  // namespace orvane
