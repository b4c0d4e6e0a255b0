#pragma once
// The open and save dialogs of Load list and Save list. Qt's own (non-native) file dialog, so
// the same dialog shows on every desktop and tests can drive it. Both offer "Text files
// (*.TXT)" (any name ending in .txt, ignoring case) and "All files(*.*)" (every file, also one
// without an extension); neither adds an extension to a typed name; the save dialog asks
// before overwriting; the open dialog accepts a name that does not exist. Switching the filter
// leaves a typed name as it is.
//
// A dialog is made afresh for every use and gone when it closes, so nothing of it (a name
// field's completion popup, say) stays on the screen, and none is built before it is needed.
// Only a use that ended with OK is remembered: the next use opens with that file and filter.
//
// No dialog reads a file's contents to show it (see NameOnlyIcons), wherever it is taken: a
// folder of /proc, /sys or /dev lists like any other.

#include <memory>
#include <optional>
#include <string>

#include <QFileDialog>
#include <QString>

namespace orvane {

class NameOnlyIcons;

class PlaylistDialog {
 public:
  // The dialogs are children of `parent`, named `objectName`.
  PlaylistDialog(QWidget* parent, QFileDialog::AcceptMode mode, QString objectName);
  ~PlaylistDialog();
  PlaylistDialog(const PlaylistDialog&) = delete;
  PlaylistDialog& operator=(const PlaylistDialog&) = delete;

  // The folder the dialog opens in until a file has been chosen.
  void StartIn(const QString& folder) { folder_ = folder; }

  // Shows a dialog: the chosen path as bytes, or nothing when cancelled.
  std::optional<std::string> Choose();

 private:
  void Configure(QFileDialog& dialog) const;

  QWidget* parent_;
  QFileDialog::AcceptMode mode_;
  QString objectName_;
  QString folder_;
  QString lastFile_;
  QString lastFilter_;
  // Outlives every dialog: each one's folder model asks it from a thread of its own.
  std::unique_ptr<NameOnlyIcons> icons_;
};

}  // namespace orvane
