#include "playback/player.h"

#include <algorithm>
#include <array>
#include <utility>

#include "playback/audio_format.h"
#include "playlist/playlist_file.h"

namespace orvane {

namespace {

// Where the sound stopped is known only to the last tick: the server may have dropped what it
// held, and the loss may have come up to a tick later. A moment heard twice is better than one
// missed, so playback goes on from this much before the last tick's position.
constexpr std::uint64_t kResumeLead = WholeFrameBytes(kBytesPerSecond / 4);

// How long Play waits for a device that is still opening before the ticks take over.
constexpr std::chrono::milliseconds kPlayWait{50};
// A failed open that ended longer ago than this was not seen by a tick as it came.
constexpr std::chrono::milliseconds kCurrentFailure{300};

}  // namespace

Player::Player(GameFolder game, std::string clientName)
    : game_(std::move(game)), clientName_(std::move(clientName)) {}

Player::~Player() {
  device_.Close();
}

std::optional<Failure> Player::OpenDevice() {
  if (std::optional<std::string> reason = device_.Open(clientName_))
    return Failure{{}, failure_code::kNoSoundDevice, std::move(*reason)};
  return std::nullopt;
}

void Player::BeginOpeningDevice() {
  device_.Opening(clientName_, {});
}

const Library& Player::Scan() {
  library_ = ScanLibrary(game_);
  return library_;
}

std::optional<Failure> Player::Add(const LibraryNode& node) {
  if (node.group >= library_.groups.size()) return std::nullopt;
  const LibraryGroup& group = library_.groups[node.group];
  if (node.track) {
    if (*node.track >= group.tracks.size()) return std::nullopt;
    const TrackName& name = group.tracks[*node.track];
    return Attempt(name, [&] { AddPlaylistItem(playlist_, game_, name); });
  }
  std::optional<Failure> failure =
      Attempt({}, [&] { AddGroup(playlist_, game_, group.name, group.tracks); });
  // A name is listed before its file is opened: the one that failed is the last listed.
  if (failure && failure->code != failure_code::kOutOfMemory && !playlist_.names.empty())
    failure->name = playlist_.names.back();
  return failure;
}

std::vector<Failure> Player::AddNames(const std::vector<TrackName>& names) {
  return AddAllPlaylistItems(playlist_, game_, names);
}

void Player::Clear() {
  if (Playing()) Stop();
  playlist_.Clear();
  ++listGeneration_;
}

std::vector<Failure> Player::Load(const std::string& path) {
  if (Playing()) Stop();
  std::vector<Failure> failures;
  if (auto failure = Attempt({}, [&] { failures = LoadPlaylistFile(playlist_, game_, path); }))
    return {std::move(*failure)};
  ++listGeneration_;
  return failures;
}

std::optional<Failure> Player::Save(const std::string& path) const {
  return Attempt({}, [&] { WritePlaylistFile(path, playlist_.names); });
}

std::optional<Failure> Player::Play() {
  // Without a device nothing could be heard: one more try, else say why and stay stopped. An
  // earlier attempt's failure is old news: the system may have changed since.
  const auto now = std::chrono::steady_clock::now();
  OpenOutcome device = device_.Opening(clientName_, kPlayWait);
  if (device.state == OpenState::kFailed && device.begunAt < now)
    device = device_.Opening(clientName_, kPlayWait);
  if (device.state == OpenState::kFailed)
    return Failure{{}, failure_code::kNoSoundDevice, std::move(device.reason)};
  StartPlayback(feeder_);
  elapsedBase_ = 0;
  elapsedAtLastTick_ = 0;
  if (device.state == OpenState::kOpening)
    recovery_ = Recovery{now + kDeviceRetryTime, 0, failure_code::kNoSoundDevice};
  return std::nullopt;
}

void Player::Stop() {
  StopPlayback(feeder_, device_);
  recovery_.reset();
  elapsedBase_ = 0;
  elapsedAtLastTick_ = 0;
}

void Player::Shutdown() {
  if (Playing()) Stop();
  device_.Close();
}

std::optional<HeardTrack> Player::Heard() const {
  if (!Playing()) return std::nullopt;
  const std::uint64_t elapsed = device_.Position();
  for (const SlotTrack* track : {&feeder_.Track1, &feeder_.Track2}) {
    if (track->entry < 0 || static_cast<std::size_t>(track->entry) >= playlist_.names.size())
      continue;
    if (elapsed < track->start || elapsed - track->start >= track->length) continue;
    const auto entry = static_cast<std::size_t>(track->entry);
    return HeardTrack{entry, playlist_.names[entry], track->from + track->length,
                      track->from + (elapsed - track->start)};
  }
  return std::nullopt;
}

TickReport Player::Tick() {
  TickReport report;
  const bool absent = Playing() && KeepDevice(report);
  report.elapsedBytes = Elapsed();
  report.totalBytes = playlist_.TotalBytes;
  if (absent || !Playing()) return report;
  elapsedAtLastTick_ = report.elapsedBytes;
  report.skipped = FeedStep(feeder_, playlist_.names, game_, device_);
  return report;
}

bool Player::KeepDevice(TickReport& report) {
  const auto now = std::chrono::steady_clock::now();
  if (!recovery_) {
    if (device_.IsOpen()) return false;
    const std::uint64_t heard = elapsedAtLastTick_;
    recovery_ = Recovery{now + kDeviceRetryTime, heard > kResumeLead ? heard - kResumeLead : 0};
    // Closing gives both slots back; they keep their tracks for the resume. Meanwhile the clock
    // stands where the sound was.
    device_.Close();
    elapsedBase_ = heard;
  }
  // Each tick looks at the attempt under way, or begins the next one.
  OpenOutcome device = device_.Opening(clientName_, {});
  if (device.state == OpenState::kOpening) return true;
  if (device.state == OpenState::kFailed) {
    // Given up on a failure of now, not on one that ended while nobody looked (no ticks ran).
    if (now < recovery_->giveUpAt || now - device.endedAt > kCurrentFailure) return true;
    const int code = recovery_->failureCode;
    Stop();
    report.deviceLost = Failure{{}, code, std::move(device.reason)};
    return true;
  }
  const std::uint64_t at = recovery_->resumeAt;
  recovery_.reset();
  Resume(at);
  return false;
}

void Player::Resume(std::uint64_t at) {
  struct Slot {
    tDynamicByteArray* buffer;
    WaveHeader* header;
    SlotTrack* track;
  };
  std::array<Slot, 2> slots{Slot{&feeder_.Buffer1, &feeder_.Header1, &feeder_.Track1},
                            Slot{&feeder_.Buffer2, &feeder_.Header2, &feeder_.Track2}};
  // The older track first; a slot whose track was heard through has nothing left to queue.
  if (slots[1].track->start < slots[0].track->start) std::swap(slots[0], slots[1]);
  bool first = true;
  elapsedBase_ = elapsedAtLastTick_;
  for (Slot& slot : slots) {
    SlotTrack& track = *slot.track;
    if (track.entry < 0 || track.start + track.length <= at) continue;
    if (first) {
      // Not before the oldest track still held: the one ahead of it is gone from memory.
      at = std::max(at, track.start);
      const std::uint64_t skip = at - track.start;
      track.from += skip;
      track.start = at;
      track.length -= skip;
      slot.header->lpData = slot.buffer->data() + track.from;
      slot.header->dwBufferLength = track.length;
      elapsedBase_ = at;
      first = false;
    }
    device_.Write(*slot.header);
  }
}

}  // namespace orvane
