/*
 * Turns the scanned library into a two-level tree without nodes of its own: an index's internal id
 * and row are enough to find the group or track. index and parent write that encoding, NodeOf
 * reads it, and data and ToolTip then look the node up in the library. The model keeps references
 * only, so library and game must outlive it, and an index holds only while groups and tracks keep
 * their places.
 */
#include "window/library_model.h"

#include <QFont>

#include "library/node_length.h"
#include "platform/file_error.h"
#include "playback/time_display.h"
#include "texts/app_texts.h"
#include "window/shown_name.h"

namespace orvane {

namespace {

// A group row's internal id is 0; a track row's is its group's index + 1.
constexpr quintptr kGroupRow = 0;

// A count of 1 takes the singular, 0 the plural: "1 track", "0 tracks".
QString Count(std::size_t count, const char* one, const char* many) {
  return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? one : many);
}

QString Time(std::uint64_t bytes) {
  return QString::fromStdString(FormatTime(bytes));
}

}  // namespace

LibraryModel::LibraryModel(const Library& library, const GameFolder& game, QObject* parent)
    : QAbstractItemModel(parent), library_(library), game_(game) {}

// Track 2 of group 4 has row 2 and internal id 5, and gives {4, 2}; group 4 itself has row 4 and
// id 0, and gives {4, none}. An index of another model gives nothing, since its id would mean
// something else.
std::optional<LibraryNode> LibraryModel::NodeOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return std::nullopt;
  const auto row = static_cast<std::size_t>(index.row());
  if (index.internalId() == kGroupRow) return LibraryNode{row, std::nullopt};
  return LibraryNode{static_cast<std::size_t>(index.internalId() - 1), row};
}

// A track as parent has a row count of 0, so the range test turns it away before its row could be
// taken for a group's.
QModelIndex LibraryModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0 || row >= rowCount(parent)) return {};
  if (!parent.isValid()) return createIndex(row, 0, kGroupRow);
  return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

// Undoes the + 1 of index: a track with id 5 has the group in row 4 as parent. Groups are
// top-level and have none.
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
  const std::optional<LibraryNode> node = NodeOf(index);
  if (!node) return {};
  const LibraryGroup& group = library_.groups[node->group];
  const QString name = ShownName(node->track ? group.tracks[*node->track] : group.name);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return name;
    case Qt::ToolTipRole:
      return ToolTip(*node, name);  // measured only when asked: the pointer rests on the node
    case Qt::FontRole:
      if (IsTransitionNode(library_, *node)) {
        QFont italic;  // only the style is set: the rest comes from the view's font
        italic.setItalic(true);
        return italic;
      }
      return {};
    case Qt::AccessibleDescriptionRole:
      if (IsTransitionNode(library_, *node)) return QString::fromLatin1(text::kTransitionPiece);
      return {};
    default:
      return {};
  }
}

// The node's whole name (the tree may cut it short), then what it amounts to:
//   abc_01 / 0:02:31
//   abc_01to02 / Transition piece, 0:00:12: adding its group leaves it out
//   abc / 12 tracks, 0:31:07 / 3 transition pieces left out
QString LibraryModel::ToolTip(const LibraryNode& node, const QString& name) const {
  const NodeLength length = MeasureNode(game_, library_, node);
  QStringList lines{name};
  if (node.track) {
    // A track that cannot be opened shows the error in place of its time. firstError is read only
    // behind the unopened test, here and for a group, so MeasureNode must set it whenever it
    // counts one.
    const QString time = length.unopened > 0
                             ? QString::fromStdString(FileErrorText(*length.firstError))
                             : Time(length.bytes);
    lines << (length.transitions > 0 ? QString::fromLatin1(text::kTransitionPieceTip).arg(time)
                                     : time);
    return lines.join(QLatin1Char('\n'));
  }
  lines << Count(length.tracks, "track", "tracks") + QStringLiteral(", ") + Time(length.bytes);
  if (length.transitions > 0)
    lines << Count(length.transitions, "transition piece", "transition pieces") +
                 QStringLiteral(" left out");
  if (length.unopened > 0)
    lines << Count(length.unopened, "track", "tracks") + QStringLiteral(" cannot be opened: ") +
                 QString::fromStdString(FileErrorText(*length.firstError));
  return lines.join(QLatin1Char('\n'));
}

Qt::ItemFlags LibraryModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Spares the view from asking a track for rows.
  if (index.internalId() != kGroupRow) flags |= Qt::ItemNeverHasChildren;
  return flags;
}

}  // namespace orvane
