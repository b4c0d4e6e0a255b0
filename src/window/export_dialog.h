#pragma once
// The dialog of "Export list…": the format (FLAC first), the destination folder, and whether
// each entry becomes a file of its own or the whole list one gapless file with a CUE sheet
// (named in the dialog). It remembers the last choice that ended with Export.

#include <optional>
#include <string>

#include <QDialog>

#include "export/export_plan.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace orvane {

struct ExportChoice {
  ExportFormat format = ExportFormat::kFlac;
  std::string folder;  // as bytes
  bool oneFile = false;
  std::string name;  // the one file's name, or the album and play list of the files per entry
};

class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  ExportDialog(QWidget* parent, const ExportChoice& start);

  // Shows the dialog modally: the choice, or nothing when cancelled.
  std::optional<ExportChoice> Choose();

 private:
  void Browse();
  void UpdateButtons();

  QComboBox* format_;
  QLineEdit* folder_;
  QRadioButton* perEntry_;
  QRadioButton* oneFile_;
  QLineEdit* name_;
  QPushButton* export_;
};

}  // namespace orvane
