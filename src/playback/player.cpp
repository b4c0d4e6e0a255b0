#include "playback/player.h"

#include <utility>

#include "playlist/playlist_file.h"

namespace orvane {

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
  for (const TrackName& name : RegularTracksInOrder(group.name, group.tracks)) {
    if (auto failure = Attempt(name, [&] { AddPlaylistItem(playlist_, game_, name); }))
      return failure;
  }
  return std::nullopt;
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
  // Without a device nothing could be heard: one more try, else say why and stay stopped.
  if (auto failure = OpenDevice()) return failure;
  StartPlayback(feeder_);
  return std::nullopt;
}

void Player::Stop() {
  StopPlayback(feeder_, device_);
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
    return HeardTrack{entry, playlist_.names[entry], track->length, elapsed - track->start};
  }
  return std::nullopt;
}

TickReport Player::Tick() {
  TickReport report;
  report.elapsedBytes = device_.Position();
  report.totalBytes = playlist_.TotalBytes;
  report.skipped = FeedStep(feeder_, playlist_.names, game_, device_);
  return report;
}

}  // namespace orvane
