#pragma once
// The icons and type names a file dialog shows, told from a file's name and kind alone. Qt's own
// provider asks the MIME database, which opens and reads a file whose name does not settle its
// type; a dialog that lists /proc or a stalled network folder then waits on a read that may
// never end (/proc/kmsg blocks until the kernel logs something), on the window's thread when
// the dialog looks up a single path (a typed name, a selected file). These never open a file.

#include <QAbstractFileIconProvider>
#include <QFileIconProvider>
#include <QMimeDatabase>

namespace orvane {

class NameOnlyIcons : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType type) const override;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;

 private:
  QFileIconProvider kinds_;  // the icons of the plain kinds: folder, file, drive
  QMimeDatabase mimes_;
};

}  // namespace orvane
