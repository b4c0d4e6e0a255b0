#include "window/playlist_model.h"

#include <limits>

#include "window/shown_name.h"

namespace orvane {

namespace {

// A view counts its rows in an int.
int RowsOf(std::size_t entries) {
  return static_cast<int>(std::min<std::size_t>(entries, std::numeric_limits<int>::max()));
}

}  // namespace

PlaylistModel::PlaylistModel(const Player& player, QObject* parent)
    : QAbstractListModel(parent),
      player_(player),
      rows_(RowsOf(player.List().size())),
      generation_(player.ListGeneration()) {}

void PlaylistModel::Sync() {
  const int rows = RowsOf(player_.List().size());
  if (generation_ != player_.ListGeneration()) {
    beginResetModel();
    rows_ = rows;
    generation_ = player_.ListGeneration();
    endResetModel();
  } else if (rows > rows_) {
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  }
}

int PlaylistModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  return ShownName(player_.List()[static_cast<std::size_t>(index.row())]);
}

}  // namespace orvane
