#include "playlist/playlist.h"

#include <algorithm>
#include <utility>

#include "platform/locale_text.h"

namespace orvane {

void Playlist::Clear() {
  // Emptied and its block let go: a long list's memory is not kept for the next one.
  std::vector<TrackName>().swap(names);
  TotalBytes = 0;
}

void AddPlaylistItem(Playlist& list, const GameFolder& game, const TrackName& name) {
  // The name goes in before the file is opened, so a track that cannot be opened stays listed.
  list.names.push_back(name);
  list.TotalBytes += game.TrackSize(name);
}

void AddPlaylistItem(Playlist& list, TrackLookup& lookup, TrackName name) {
  list.names.push_back(std::move(name));
  list.TotalBytes += lookup.TrackSize(list.names.back());
}

void AddPlaylistItemNoting(Playlist& list, TrackLookup& lookup, TrackName name,
                           std::vector<Failure>& failures) {
  // Listed first, so a track that cannot be opened stays listed and its failure names it.
  list.names.push_back(std::move(name));
  const TrackName& listed = list.names.back();
  if (std::optional<Failure> failure =
          Attempt(listed, [&] { list.TotalBytes += lookup.TrackSize(listed); }))
    failures.push_back(std::move(*failure));
}

std::vector<TrackName> RegularTracksInOrder(const std::string& group,
                                            const std::vector<TrackName>& tracks) {
  std::vector<TrackName> regular;
  for (const TrackName& track : tracks) {
    if (IsRegularTrack(group, track)) regular.push_back(track);
  }
  std::stable_sort(regular.begin(), regular.end(), [](const TrackName& a, const TrackName& b) {
    const int order = locale_text::CompareIgnoringCase(a, b);
    return order != 0 ? order < 0 : a < b;
  });
  return regular;
}

std::vector<Failure> AddGroup(Playlist& list, const GameFolder& game, const std::string& group,
                              const std::vector<TrackName>& tracks) {
  return AddAllPlaylistItems(list, game, RegularTracksInOrder(group, tracks));
}

std::vector<Failure> AddAllPlaylistItems(Playlist& list, const GameFolder& game,
                                         std::vector<TrackName> names) {
  std::vector<Failure> failures;
  TrackLookup lookup(game);
  list.names.reserve(list.names.size() + names.size());
  for (TrackName& name : names) AddPlaylistItemNoting(list, lookup, std::move(name), failures);
  return failures;
}

}  // namespace orvane
