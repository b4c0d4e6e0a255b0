#pragma once
// The open and save dialogs of Load list and Save list. Qt's own (non-native) file dialog, so
// the same dialog shows on every desktop and tests can drive it. Both offer "Text files
// (*.TXT)" (any name ending in .txt, ignoring case) and "All files(*.*)" (every file, also one
// without an extension); neither adds an extension to a typed name; the save dialog asks
// before overwriting; the open dialog accepts a name that does not exist. After an OK each
// remembers the chosen file and filter and opens with them the next time. Switching the filter
// leaves a typed name as it is.

#include <optional>
#include <string>

#include <QFileDialog>
#include <QString>

namespace orvane {

class PlaylistDialog {
 public:
  // The dialog becomes a child of `parent`, named `objectName`.
  PlaylistDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& objectName);

  // Shows the dialog: the chosen path as bytes, or nothing when cancelled.
  std::optional<std::string> Choose();

  QFileDialog* dialog() const { return dialog_; }

 private:
  void MatchFilesOf(const QString& filter);
  void KeepTypedNameOnFilterSwitch();

  QFileDialog* dialog_;
  QString lastFile_;
  QString lastFilter_;
  QString typedBeforeSwitch_;
};

}  // namespace orvane
