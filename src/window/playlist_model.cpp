/*
 * Shows the view only the rows it has been told of: rows_ is the count last announced, so entries
 * the engine appends stay unseen until Sync runs. MarkHeard compares generations first, so after a
 * new list it finds nothing to mark until Sync has caught up. Names are read from the player's
 * list on demand; the look of the heard row comes from mark_.
 */
#include "window/playlist_model.h"

#include <limits>

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QStyle>

#include "window/shown_name.h"

namespace orvane {

namespace {

// A view counts its rows in an int.
int RowsOf(std::size_t entries) {
  // Clamped before the cast, so a longer list shows its first INT_MAX entries instead of wrapping
  // to a negative count.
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
    mark_ = {};  // a new list has nothing heard yet
    endResetModel();
  } else if (rows > rows_) {
    // The range is inclusive: growing from 3 rows to 5 announces rows 3 to 4.
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  }
}

std::optional<int> PlaylistModel::MarkHeard() {
  Mark now;
  if (generation_ == player_.ListGeneration())
    if (const std::optional<std::size_t> entry = player_.HeardEntry();
        entry && *entry < static_cast<std::size_t>(rows_))
      now = {static_cast<int>(*entry), player_.Paused()};
  if (now == mark_) return std::nullopt;
  const Mark was = mark_;
  // Set before the redraws: a view that answers dataChanged asks data(), which must already see
  // the old row as plain.
  mark_ = now;
  Redraw(was.row);
  if (now.row != was.row) Redraw(now.row);
  // A pause on the same row redraws it but returns nothing, as no other row is newly heard.
  if (now.row < 0 || now.row == was.row) return std::nullopt;
  return now.row;
}

void PlaylistModel::Redraw(int row) {
  // Row -1, the absent mark, ends here.
  if (row < 0 || row >= rows_) return;
  const QModelIndex changed = index(row);
  emit dataChanged(changed, changed,
                   {Qt::FontRole, Qt::DecorationRole, Qt::AccessibleDescriptionRole});
}

int PlaylistModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return ShownName(player_.List()[static_cast<std::size_t>(index.row())]);
  if (index.row() == mark_.row) return MarkData(mark_, role);
  return {};
}

QVariant PlaylistModel::MarkData(const Mark& mark, int role) const {
  switch (role) {
    case Qt::FontRole: {
      QFont bold;  // only the weight is set: the rest comes from the view's font
      bold.setBold(true);
      return bold;
    }
    case Qt::DecorationRole:
      return QApplication::style()->standardIcon(mark.paused ? QStyle::SP_MediaPause
                                                             : QStyle::SP_MediaPlay);
    case Qt::AccessibleDescriptionRole:
      return QString::fromLatin1(mark.paused ? kPausedDescription : kPlayingDescription);
    default:
      return {};
  }
}

}  // namespace orvane
