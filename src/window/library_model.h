#pragma once
// The library tree's model: the engine's scanned library shown as two levels, groups and their
// tracks, in the scan's order. It holds no names of its own; each row is an index into the
// library, so Add asks the engine for the node and the window does nothing per file. Transition
// pieces, which adding their group leaves out, are drawn in italics and say so; each node's tool
// tip tells its length, and a group's how many tracks it adds.

#include <optional>

#include <QAbstractItemModel>

#include "library/library_scan.h"

namespace orvane {

class LibraryModel : public QAbstractItemModel {
 public:
  LibraryModel(const Library& library, const GameFolder& game, QObject* parent);

  // The library node an index stands for; none for an invalid index.
  std::optional<LibraryNode> NodeOf(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QString ToolTip(const LibraryNode& node, const QString& name) const;

  const Library& library_;
  const GameFolder& game_;
};

}  // namespace orvane
