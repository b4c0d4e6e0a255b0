/*
 * Sorts each entry into root, folder or file, then looks a file's bare name up in the MIME
 * database for its themed icon or type text.
 */
#include "window/name_only_icons.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeType>

namespace orvane {

QIcon NameOnlyIcons::icon(IconType type) const {
  return kinds_.icon(type);
}

QIcon NameOnlyIcons::icon(const QFileInfo& info) const {
  // The root is a directory too, so testing for folders first would give "/" the folder icon.
  if (info.isRoot()) return kinds_.icon(Drive);
  if (info.isDir()) return kinds_.icon(Folder);
  const QMimeType mime = mimes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
  // An unmatched name yields the default type, which goes to the plain file icon, as does a type
  // the theme has no icon for.
  if (mime.isValid() && !mime.isDefault()) {
    const QIcon themed = QIcon::fromTheme(mime.iconName());
    if (!themed.isNull()) return themed;
  }
  return kinds_.icon(File);
}

QString NameOnlyIcons::type(const QFileInfo& info) const {
  if (info.isRoot()) return QCoreApplication::translate("QAbstractFileIconProvider", "Drive");
  if (info.isDir()) return QCoreApplication::translate("QAbstractFileIconProvider", "Folder");
  // By the name's extension only: a name without one is of no known type.
  const QMimeType mime = mimes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
  return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

}  // namespace orvane
