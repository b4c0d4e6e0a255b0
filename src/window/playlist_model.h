#pragma once
// The play list control's model: the engine's list, shown as it stands. Sync tells the view
// what changed since it last looked: rows appended, or a new list altogether.

#include <cstdint>

#include <QAbstractListModel>

#include "playback/player.h"

namespace orvane {

class PlaylistModel : public QAbstractListModel {
 public:
  PlaylistModel(const Player& player, QObject* parent);

  // Brings the view up to the engine's list; cheap when nothing changed.
  void Sync();

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const Player& player_;
  int rows_ = 0;  // the rows the view knows of
  std::uint64_t generation_ = 0;
};

}  // namespace orvane
