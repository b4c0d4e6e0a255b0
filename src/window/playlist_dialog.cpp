#include "window/playlist_dialog.h"

#include <memory>

#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>

#include "texts/app_texts.h"
#include "window/name_only_icons.h"

namespace orvane {

namespace {

// Qt takes a filter's patterns from the parentheses of its description and matches "*.*" only
// against names with a dot. "All files" means every file, so its patterns are set here after
// Qt has set its own.
void MatchFilesOf(QFileDialog& dialog, const QString& filter) {
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (model == nullptr) return;
  if (filter == QLatin1String(text::kAllFilesFilter))
    model->setNameFilters({QStringLiteral("*")});
  else
    model->setNameFilters({QStringLiteral("*.txt")});
}

// Qt's dialog rewrites the typed name's extension to the new filter's, so "list.txt" became
// "list.*" under "All files(*.*)". The name stays as typed: it is used exactly as typed.
void KeepTypedNameOnFilterSwitch(QFileDialog& dialog) {
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (types == nullptr || name == nullptr) return;
  auto typed = std::make_shared<QString>();
  QObject::connect(types, &QComboBox::currentIndexChanged, &dialog,
                   [typed, name] { *typed = name->text(); });
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [typed, name] {
    if (name->text() != *typed) name->setText(*typed);
  });
}

}  // namespace

PlaylistDialog::PlaylistDialog(QWidget* parent, QFileDialog::AcceptMode mode, QString objectName)
    : parent_(parent),
      mode_(mode),
      objectName_(std::move(objectName)),
      lastFilter_(QString::fromLatin1(text::kTextFilesFilter)),
      icons_(std::make_unique<NameOnlyIcons>()) {}

PlaylistDialog::~PlaylistDialog() = default;

void PlaylistDialog::Configure(QFileDialog& dialog) const {
  dialog.setObjectName(objectName_);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
  dialog.setIconProvider(icons_.get());
  dialog.setAcceptMode(mode_);
  // Any name is accepted, also for opening: a missing file is reported by the load itself.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(
      {QString::fromLatin1(text::kTextFilesFilter), QString::fromLatin1(text::kAllFilesFilter)});
  dialog.setDefaultSuffix(QString());
  dialog.setSizeGripEnabled(true);
  dialog.setWindowModality(Qt::ApplicationModal);
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) { MatchFilesOf(dialog, filter); });
  KeepTypedNameOnFilterSwitch(dialog);
  if (!folder_.isEmpty()) dialog.setDirectory(folder_);
  dialog.selectNameFilter(lastFilter_);
  MatchFilesOf(dialog, lastFilter_);
  if (!lastFile_.isEmpty()) dialog.selectFile(lastFile_);
}

std::optional<std::string> PlaylistDialog::Choose() {
  // Gone when this use ends, however it ends (unless its parent took it first).
  // Made in the root folder, not in the folder Qt remembers from the last dialog (which may be
  // one of /proc): nothing is listed before the dialog has icons that read no file.
  QPointer<QFileDialog> dialog = new QFileDialog(parent_, QString(), QStringLiteral("/"));
  struct Discard {
    QPointer<QFileDialog>& dialog;
    ~Discard() { delete dialog.data(); }
  } discard{dialog};
  Configure(*dialog);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (!dialog || !accepted) return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  lastFile_ = chosen.first();
  lastFilter_ = dialog->selectedNameFilter();
  return QFile::encodeName(lastFile_).toStdString();
}

}  // namespace orvane
