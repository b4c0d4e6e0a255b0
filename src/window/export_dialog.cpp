/*
 * Asks for an export's format, folder and file naming in a modal dialog. The constructor fills the
 * fields from a starting choice and ties the two text fields to UpdateButtons, which lets Export
 * be pressed only while folder and name hold more than spaces. Choose runs the dialog and reads
 * the same fields back, so the widgets hold the only copy of the choice until then. Folder and
 * name cross between bytes and QString by Qt's file name encoding in both directions.
 */
#include "window/export_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

QString FromBytes(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string ToBytes(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

}  // namespace

ExportDialog::ExportDialog(QWidget* parent, const ExportChoice& start) : QDialog(parent) {
  setObjectName(QStringLiteral("ExportDialog"));
  setWindowTitle(QStringLiteral("Export list"));

  format_ = new QComboBox(this);
  format_->setObjectName(QStringLiteral("FormatBox"));
  // Each entry carries its enum value as item data, which findData and Choose go by, so captions
  // and their order can change freely.
  format_->addItem(QStringLiteral("FLAC"), static_cast<int>(ExportFormat::kFlac));
  format_->addItem(QStringLiteral("WAV"), static_cast<int>(ExportFormat::kWav));
  format_->addItem(QStringLiteral("Ogg Opus"), static_cast<int>(ExportFormat::kOpus));
  format_->setCurrentIndex(format_->findData(static_cast<int>(start.format)));

  folder_ = new QLineEdit(FromBytes(start.folder), this);
  folder_->setObjectName(QStringLiteral("FolderEdit"));
  auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
  browse->setObjectName(QStringLiteral("BrowseButton"));
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(browse);

  // Both radio buttons have the dialog as parent, which makes them exclude each other: checking
  // one unchecks the other, so Choose needs to read oneFile_ only.
  perEntry_ = new QRadioButton(QStringLiteral("One file per entry"), this);
  perEntry_->setObjectName(QStringLiteral("PerEntryButton"));
  oneFile_ = new QRadioButton(
      QStringLiteral("The whole list as one gapless file, with a CUE sheet"), this);
  oneFile_->setObjectName(QStringLiteral("OneFileButton"));
  (start.oneFile ? oneFile_ : perEntry_)->setChecked(true);
  name_ = new QLineEdit(FromBytes(start.name), this);
  name_->setObjectName(QStringLiteral("NameEdit"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Format:"), format_);
  // A row whose field is a layout gets a label without a buddy, which shows its '&' as it is.
  auto* folderLabel = new QLabel(QStringLiteral("&Destination folder:"), this);
  folderLabel->setBuddy(folder_);
  form->addRow(folderLabel, folderRow);
  form->addRow(perEntry_);
  form->addRow(oneFile_);
  form->addRow(QStringLiteral("File &name:"), name_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  export_ = buttons->addButton(QStringLiteral("Export"), QDialogButtonBox::AcceptRole);
  export_->setObjectName(QStringLiteral("ExportButton"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  connect(browse, &QPushButton::clicked, this, &ExportDialog::Browse);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(folder_, &QLineEdit::textChanged, this, &ExportDialog::UpdateButtons);
  connect(name_, &QLineEdit::textChanged, this, &ExportDialog::UpdateButtons);
  connect(oneFile_, &QRadioButton::toggled, this, &ExportDialog::UpdateButtons);
  // The fields got their first texts before the connections were made, so no signal has set the
  // button's state yet.
  UpdateButtons();
}

// Starts from the folder typed so far. Cancelling leaves the field alone; a chosen folder goes in
// through setText, whose textChanged signal runs UpdateButtons.
void ExportDialog::Browse() {
  QFileDialog dialog(this, QStringLiteral("Destination folder"), folder_->text());
  dialog.setObjectName(QStringLiteral("ExportFolderDialog"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    folder_->setText(dialog.selectedFiles().first());
}

void ExportDialog::UpdateButtons() {
  // The name is the one file's, or that of the play list and album of the files per entry.
  export_->setEnabled(!folder_->text().trimmed().isEmpty() && !name_->text().trimmed().isEmpty());
}

std::optional<ExportChoice> ExportDialog::Choose() {
  setWindowModality(Qt::ApplicationModal);
  if (exec() != QDialog::Accepted) return std::nullopt;
  ExportChoice choice;
  choice.format = static_cast<ExportFormat>(format_->currentData().toInt());
  // Trimmed as UpdateButtons tests it, so an accepted choice has a folder and a name of at least
  // one character; ListExport reads the folder's first one without asking.
  choice.folder = ToBytes(folder_->text().trimmed());
  choice.oneFile = oneFile_->isChecked();
  choice.name = ToBytes(name_->text().trimmed());
  return choice;
}

}  // namespace orvane
