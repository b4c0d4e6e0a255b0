#pragma once
// The play list control's model: the engine's list, shown as it stands. Sync tells the view
// what changed since it last looked: rows appended, or a new list altogether. The entry being
// heard is marked by its look alone (bold, with a play or pause sign), never by its text, which
// is what Save list writes out; a screen reader hears "playing" or "paused" as its description.

#include <cstdint>
#include <optional>

#include <QAbstractListModel>

#include "playback/player.h"

namespace orvane {

inline constexpr char kPlayingDescription[] = "playing";
inline constexpr char kPausedDescription[] = "paused";

class PlaylistModel : public QAbstractListModel {
 public:
  PlaylistModel(const Player& player, QObject* parent);

  // Brings the view up to the engine's list; cheap when nothing changed.
  void Sync();
  // Moves the mark to the entry the engine has in its hands now, telling the view only when the
  // entry or its being held changed. Returns the row newly heard, for the view to keep in view.
  std::optional<int> MarkHeard();

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  struct Mark {
    int row = -1;  // none
    bool paused = false;
    bool operator==(const Mark&) const = default;
  };
  QVariant MarkData(const Mark& mark, int role) const;
  void Redraw(int row);

  const Player& player_;
  int rows_ = 0;  // the rows the view knows of
  std::uint64_t generation_ = 0;
  Mark mark_;
};

}  // namespace orvane
