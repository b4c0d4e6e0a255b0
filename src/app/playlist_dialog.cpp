#include "app/playlist_dialog.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>

#include "app/app_texts.h"

namespace orvane {

PlaylistDialog::PlaylistDialog(QWidget* parent, QFileDialog::AcceptMode mode,
                               const QString& objectName)
    : dialog_(new QFileDialog(parent)), lastFilter_(QString::fromLatin1(text::kTextFilesFilter)) {
  dialog_->setObjectName(objectName);
  dialog_->setOption(QFileDialog::DontUseNativeDialog);
  dialog_->setAcceptMode(mode);
  // Any name is accepted, also for opening: a missing file is reported by the load itself.
  dialog_->setFileMode(QFileDialog::AnyFile);
  dialog_->setNameFilters(
      {QString::fromLatin1(text::kTextFilesFilter), QString::fromLatin1(text::kAllFilesFilter)});
  dialog_->setDefaultSuffix(QString());
  dialog_->setSizeGripEnabled(true);
  dialog_->setWindowModality(Qt::ApplicationModal);
  QObject::connect(dialog_, &QFileDialog::filterSelected, dialog_,
                   [this](const QString& filter) { MatchFilesOf(filter); });
  KeepTypedNameOnFilterSwitch();
}

void PlaylistDialog::KeepTypedNameOnFilterSwitch() {
  // Qt's dialog rewrites the typed name's extension to the new filter's, so "list.txt" became
  // "list.*" under "All files(*.*)". The name stays as typed: it is used exactly as typed.
  auto* types = dialog_->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  auto* name = dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (types == nullptr || name == nullptr) return;
  QObject::connect(types, &QComboBox::currentIndexChanged, dialog_,
                   [this, name] { typedBeforeSwitch_ = name->text(); });
  QObject::connect(dialog_, &QFileDialog::filterSelected, dialog_, [this, name] {
    if (name->text() != typedBeforeSwitch_) name->setText(typedBeforeSwitch_);
  });
}

void PlaylistDialog::MatchFilesOf(const QString& filter) {
  // Qt takes a filter's patterns from the parentheses of its description and matches "*.*"
  // only against names with a dot. "All files" means every file, so its patterns are set here
  // after Qt has set its own.
  auto* model = dialog_->findChild<QFileSystemModel*>();
  if (model == nullptr) return;
  if (filter == QLatin1String(text::kAllFilesFilter))
    model->setNameFilters({QStringLiteral("*")});
  else
    model->setNameFilters({QStringLiteral("*.txt")});
}

std::optional<std::string> PlaylistDialog::Choose() {
  dialog_->selectNameFilter(lastFilter_);
  MatchFilesOf(lastFilter_);
  if (!lastFile_.isEmpty()) dialog_->selectFile(lastFile_);
  if (dialog_->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog_->selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  lastFile_ = chosen.first();
  lastFilter_ = dialog_->selectedNameFilter();
  return QFile::encodeName(lastFile_).toStdString();
}

}  // namespace orvane
