#include "window/library_model.h"

#include "window/shown_name.h"

namespace orvane {

namespace {

// A group row's internal id is 0; a track row's is its group's index + 1.
constexpr quintptr kGroupRow = 0;

}  // namespace

LibraryModel::LibraryModel(const Library& library, QObject* parent)
    : QAbstractItemModel(parent), library_(library) {}

std::optional<LibraryNode> LibraryModel::NodeOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return std::nullopt;
  const auto row = static_cast<std::size_t>(index.row());
  if (index.internalId() == kGroupRow) return LibraryNode{row, std::nullopt};
  return LibraryNode{static_cast<std::size_t>(index.internalId() - 1), row};
}

QModelIndex LibraryModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0 || row >= rowCount(parent)) return {};
  if (!parent.isValid()) return createIndex(row, 0, kGroupRow);
  return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex LibraryModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == kGroupRow) return {};
  return createIndex(static_cast<int>(child.internalId() - 1), 0, kGroupRow);
}

int LibraryModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(library_.groups.size());
  if (parent.column() != 0 || parent.internalId() != kGroupRow) return 0;
  return static_cast<int>(library_.groups[static_cast<std::size_t>(parent.row())].tracks.size());
}

int LibraryModel::columnCount(const QModelIndex&) const {
  return 1;
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  const std::optional<LibraryNode> node = NodeOf(index);
  if (!node) return {};
  const LibraryGroup& group = library_.groups[node->group];
  return ShownName(node->track ? group.tracks[*node->track] : group.name);
}

Qt::ItemFlags LibraryModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.internalId() != kGroupRow) flags |= Qt::ItemNeverHasChildren;
  return flags;
}

}  // namespace orvane
