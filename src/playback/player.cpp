#include "playback/player.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

#include "library/audio_format.h"
#include "platform/freed_memory.h"
#include "playback/output/device_failure.h"
#include "playlist/playlist_file.h"

namespace orvane {

namespace {

// Where the sound stopped is known only to the last tick: the server may have dropped what it
// held, and the loss may have come up to a tick later. A moment heard twice is better than one
// missed, so playback goes on from this much before the last tick's position.
constexpr std::uint64_t kResumeLead = WholeFrameBytes(kBytesPerSecond / 4);
// The spans kept behind the position heard, for the entry heard after a resume: the lead, and a
// second more for what a device may have counted of what it held before its loss was found.
constexpr std::uint64_t kSpansKept = kResumeLead + WholeFrameBytes(kBytesPerSecond);

// How long Play waits for a device that is still opening before the ticks take over.
constexpr std::chrono::milliseconds kPlayWait{50};
// A failed open that ended longer ago than this was not seen by a tick as it came.
constexpr std::chrono::milliseconds kCurrentFailure{300};

}  // namespace

Player::Player(GameFolder game, std::string clientName, PlaybackSeam seam)
    : game_(std::move(game)),
      clientName_(std::move(clientName)),
      now_(seam.now),
      device_(std::move(seam.output), std::move(seam.jobs), std::move(seam.now)) {}

Player::~Player() {
  device_.Close();
}

std::optional<Failure> Player::OpenDevice() {
  if (std::optional<std::string> reason = device_.Open(clientName_))
    return DeviceFailed(DeviceFailure::kNotOpened, std::move(*reason));
  return std::nullopt;
}

void Player::BeginOpeningDevice() {
  device_.Opening(clientName_, {});
}

const Library& Player::Scan() {
  library_ = ScanLibrary(game_);
  return library_;
}

std::vector<Failure> Player::Add(const LibraryNode& node) {
  if (node.group >= library_.groups.size()) return {};
  const LibraryGroup& group = library_.groups[node.group];
  if (!node.track) return AddGroup(playlist_, game_, group.name, group.tracks);
  if (*node.track >= group.tracks.size()) return {};
  const TrackName& name = group.tracks[*node.track];
  std::vector<Failure> failures;
  if (auto failure = Attempt(name, [&] { AddPlaylistItem(playlist_, game_, name); }))
    failures.push_back(std::move(*failure));
  return failures;
}

std::vector<Failure> Player::AddNames(const std::vector<TrackName>& names) {
  return AddAllPlaylistItems(playlist_, game_, names);
}

void Player::Clear() {
  Stop();
  playlist_.Clear();
  ++listGeneration_;
  ReleaseMemory();
}

void Player::ReleaseMemory() {
  // Stopped: the device holds neither slot, and Play loads both again from the first entry.
  ReleaseSlots(feeder_);
  ReturnFreedMemory();
}

std::vector<Failure> Player::Load(const std::string& path) {
  Stop();
  std::vector<Failure> kept = RestoreInterruptedListSaves(path);
  LoadedList loaded;
  if (auto failure = Attempt({}, [&] { loaded = ReadLoadedList(game_, path); })) {
    kept.push_back(std::move(*failure));
    return kept;
  }
  // The tracks not found can be hundreds of thousands: they are not copied to follow the rest.
  std::vector<Failure> failures = Replace(std::move(loaded));
  failures.insert(failures.begin(), std::make_move_iterator(kept.begin()),
                  std::make_move_iterator(kept.end()));
  return failures;
}

std::vector<Failure> Player::RestoreInterruptedSaves() const {
  return RestoreInterruptedListSaves();
}

std::vector<Failure> Player::Replace(LoadedList loaded) {
  // From a pause too: the device must hold neither slot when they are let go.
  Stop();
  std::swap(playlist_, loaded.list);
  ++listGeneration_;
  loaded.list = {};
  ReleaseMemory();  // the former list and the slots' tracks
  return std::move(loaded.failures);
}

std::optional<Failure> Player::Save(const std::string& path) const {
  try {
    return Attempt({}, [&] { WritePlaylistFile(path, playlist_.names); });
  } catch (const UnsavableEntry& entry) {
    return Failure{playlist_.names[entry.index],
                   FailureKind::kUnsavable,
                   static_cast<int>(std::min<std::size_t>(entry.index + 1, INT_MAX)),
                   {}};
  }
}

std::optional<Failure> Player::Play() {
  if (state_ != Transport::kStopped) Stop();
  // Without a device nothing could be heard: one more try, else say why and stay stopped. An
  // earlier attempt's failure is old news: the system may have changed since.
  const auto now = now_();
  OpenOutcome device = device_.Opening(clientName_, kPlayWait);
  if (device.state == OpenState::kFailed && device.begunAt < now)
    device = device_.Opening(clientName_, kPlayWait);
  if (device.state == OpenState::kFailed)
    return DeviceFailed(DeviceFailure::kNotOpened, std::move(device.reason));
  StartPlayback(feeder_);
  elapsedBase_ = 0;
  elapsedAtLastTick_ = 0;
  heardAt_ = 0;
  if (device.state == OpenState::kOpening) {
    // Waited for by the ticks, as a lost device is: the clock stands at 0 meanwhile.
    recovery_ = Recovery{now + kDeviceRetryTime, 0, DeviceFailure::kNotOpened};
    MoveTo(Transport::kRecovering);
    return std::nullopt;
  }
  MoveTo(Transport::kPlaying);
  Settle(Elapsed());  // an empty list has played out at once
  return std::nullopt;
}

void Player::Stop() {
  if (state_ == Transport::kStopped) return;
  const bool held = state_ == Transport::kPaused;
  StopPlayback(feeder_, device_);
  // The device itself is taken out of its pause too: the next Play writes to it at once.
  if (held) device_.Resume();
  recovery_.reset();
  elapsedBase_ = 0;
  elapsedAtLastTick_ = 0;
  heardAt_ = 0;
  MoveTo(Transport::kStopped);
}

void Player::Pause() {
  if (state_ != Transport::kPlaying) return;
  device_.Pause();
  MoveTo(Transport::kPaused);
}

void Player::Resume() {
  if (state_ != Transport::kPaused) return;
  device_.Resume();
  MoveTo(Transport::kPlaying);
}

Verb Player::VerbFor(Command command) const {
  switch (command) {
    case Command::kPlayStop:
      if (state_ == Transport::kStopped) return Verb::kPlay;
      return state_ == Transport::kPaused ? Verb::kResume : Verb::kStop;
    case Command::kPlay:
      if (state_ == Transport::kPaused) return Verb::kResume;
      // Played out, nothing sounds: the list starts again.
      return state_ == Transport::kStopped || state_ == Transport::kPlayedOut ? Verb::kPlay
                                                                              : Verb::kNone;
    case Command::kPause:
      return state_ == Transport::kPlaying ? Verb::kPause : Verb::kNone;
    case Command::kPlayPause:
      if (state_ == Transport::kPlaying) return Verb::kPause;
      if (state_ == Transport::kPaused) return Verb::kResume;
      return state_ == Transport::kRecovering ? Verb::kNone : Verb::kPlay;
    case Command::kStop:
      return state_ == Transport::kStopped ? Verb::kNone : Verb::kStop;
  }
  return Verb::kNone;
}

std::optional<Failure> Player::Carry(Command command) {
  switch (VerbFor(command)) {
    case Verb::kPlay:
      return Play();
    case Verb::kResume:
      Resume();
      break;
    case Verb::kPause:
      Pause();
      break;
    case Verb::kStop:
      Stop();
      break;
    case Verb::kNone:
      break;
  }
  return std::nullopt;
}

void Player::Shutdown() {
  Stop();
  device_.Close();
}

void Player::MoveTo(Transport state) {
  if (state == state_) return;
  state_ = state;
  ++stateChanges_;
}

std::optional<QueuedSpan> Player::HeardSpan() const {
  if (state_ == Transport::kStopped || state_ == Transport::kPlayedOut) return std::nullopt;
  const std::optional<QueuedSpan> span = SpanAt(feeder_, heardAt_);
  if (!span || span->entry >= playlist_.names.size()) return std::nullopt;
  return span;
}

std::optional<HeardTrack> Player::Heard() const {
  const std::optional<QueuedSpan> span = HeardSpan();
  if (!span) return std::nullopt;
  return HeardTrack{span->entry, playlist_.names[span->entry], span->trackLength,
                    span->from + (heardAt_ - span->start)};
}

std::optional<std::size_t> Player::HeardEntry() const {
  const std::optional<QueuedSpan> span = HeardSpan();
  if (!span) return std::nullopt;
  return span->entry;
}

TickReport Player::Tick() {
  TickReport report;
  if (Playing() && !Recovering() && device_.Lost()) BeginRecovery();
  if (Recovering()) Recover(report);
  report.elapsedBytes = Elapsed();
  report.totalBytes = playlist_.TotalBytes;
  if (state_ != Transport::kPlaying && state_ != Transport::kPlayedOut) return report;
  elapsedAtLastTick_ = report.elapsedBytes;
  heardAt_ = std::max(heardAt_, report.elapsedBytes);
  ForgetSpansBefore(feeder_, heardAt_ > kSpansKept ? heardAt_ - kSpansKept : 0);
  report.skipped = FeedStep(feeder_, playlist_.names, game_, device_);
  // The tick's own look at the position serves: asking the device again costs a lock and the
  // server's clock, and what the feed step queued has not been heard yet in any case.
  Settle(report.elapsedBytes);
  return report;
}

void Player::Settle(std::uint64_t elapsed) {
  // Played out once the last queued byte has been heard, not when the device took it: the
  // server may still be playing the last moments of the list.
  const bool out =
      orvane::PlayedOut(feeder_, playlist_.names.size()) && elapsed >= feeder_.QueuedBytes;
  MoveTo(out ? Transport::kPlayedOut : Transport::kPlaying);
}

void Player::BeginRecovery() {
  const std::uint64_t heard = elapsedAtLastTick_;
  // The ticks between the server's end and the loss being found may have counted what the
  // device still held and never played (a deep SDL buffer's position runs on over it). The
  // lost device's own position is what it had surely played: the stream goes on from no later.
  const std::uint64_t surely = std::min(heard, Elapsed());
  // A device lost before any of the list was heard never played for us: giving up then says no
  // device could be opened, not that one was lost.
  const DeviceFailure failure = heard == 0 ? DeviceFailure::kNotOpened : DeviceFailure::kLost;
  recovery_ =
      Recovery{now_() + kDeviceRetryTime, surely > kResumeLead ? surely - kResumeLead : 0, failure};
  // Closing gives both slots back; they keep their tracks for the resume. Meanwhile the clock
  // stands where the sound was.
  device_.Close();
  elapsedBase_ = heard;
  MoveTo(Transport::kRecovering);
}

void Player::Recover(TickReport& report) {
  // Each tick looks at the attempt under way, or begins the next one.
  OpenOutcome device = device_.Opening(clientName_, {});
  if (device.state == OpenState::kOpening) return;
  if (device.state == OpenState::kFailed) {
    // Given up on a failure of now, not on one that ended while nobody looked (no ticks ran).
    const auto now = now_();
    if (now < recovery_->giveUpAt || now - device.endedAt > kCurrentFailure) return;
    const DeviceFailure failure = recovery_->failure;
    Stop();
    report.deviceLost = DeviceFailed(failure, std::move(device.reason));
    return;
  }
  const std::uint64_t at = recovery_->resumeAt;
  recovery_.reset();
  // The stream goes on from where the queue now starts; with nothing left to queue the clock
  // stays where the sound was.
  if (std::optional<std::uint64_t> from = Requeue(feeder_, device_, at)) {
    elapsedBase_ = *from;
    heardAt_ = *from;
  }
  MoveTo(Transport::kPlaying);
}

}  // namespace orvane
