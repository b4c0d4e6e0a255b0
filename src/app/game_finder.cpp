/*
 * Finds, checks and remembers the game folder. FindGameFolder returns the remembered folder if it
 * still holds music, or else repeats a dialog until the person picks a usable one or cancels. It
 * does not store the choice: that happens when RememberGameFolder is called. Paths pass between Qt
 * strings and the file system's bytes through QFile's encoding.
 */
#include "app/game_finder.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "library/game_folder.h"
#include "platform/atomic_write.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "window/message_box.h"

namespace orvane {

namespace {

constexpr char kConfigFolder[] = "orvane-player";
constexpr char kFileName[] = "game-folder";

std::string ConfigFolder() {
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return fs::Join(QFile::encodeName(home).toStdString(), kConfigFolder);
}

// Takes off a single line feed, the one RememberGameFolder adds, so a folder whose name ends in
// one survives. An empty or relative path counts as nothing remembered.
std::optional<std::string> ReadRemembered() {
  try {
    std::string path = fs::ReadWholeFile(RememberedGameFile());
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.empty() || path.front() != '/') return std::nullopt;
    return path;
  } catch (const FileError&) {
    return std::nullopt;  // nothing remembered yet, or nothing we can read
  }
}

bool HoldsMusic(const std::string& path) {
  return fs::FolderExists(path) && !GameFolder(path).MusicFolder().empty();
}

std::string Bytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// The folder the person picks, canonical; nothing when the dialog was cancelled, or the folder
// went meanwhile.
std::optional<QString> AskForFolder(QWidget* parent, const QString& startIn) {
  QFileDialog dialog(parent, QString::fromLatin1(kGameFolderDialogTitle), startIn);
  dialog.setObjectName(QString::fromLatin1(kGameFolderDialogName));
  // Qt's own dialog is an ordinary widget, which can be found by the object name set above.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  // Resolves links, and is empty when the folder no longer exists.
  const QString folder = QDir(chosen.first()).canonicalPath();
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

// The game folder a pick stands for: the folder that holds Music, or, for the Music folder
// itself, the folder above it.
std::optional<std::string> GameFolderOf(const QString& picked) {
  // The pick itself is tried first, so a game folder that happens to be called "Music" is not
  // mistaken for the one inside it.
  if (HoldsMusic(Bytes(picked))) return Bytes(picked);
  const QFileInfo folder(picked);
  // For "/games/orvane/Music", path() gives "/games/orvane", which must pass the same test. The
  // name is compared without regard to case, so "music" works as well.
  if (folder.fileName().compare(QStringLiteral("music"), Qt::CaseInsensitive) == 0 &&
      HoldsMusic(Bytes(folder.path())))
    return Bytes(folder.path());
  return std::nullopt;
}

}  // namespace

std::string RememberedGameFile() {
  return fs::Join(ConfigFolder(), kFileName);
}

// Checked again at each call, since the game may have been moved or removed since it was
// remembered.
std::optional<std::string> RememberedGameFolder() {
  std::optional<std::string> path = ReadRemembered();
  if (!path || !HoldsMusic(*path)) return std::nullopt;
  return path;
}

void RememberGameFolder(const GameFolder& game) {
  // With nothing remembered the comparison is false, so a first run writes; an unchanged folder
  // leaves the file alone.
  if (game.MusicFolder().empty() || ReadRemembered() == game.path()) return;
  try {
    // The folder may not exist on a first run, so it is made before the file is written.
    QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(ConfigFolder())));
    fs::WriteFileAtomically(RememberedGameFile(), game.path() + "\n");
  } catch (const FileError& error) {
    std::fprintf(stderr, "orvane-player: cannot remember the game folder in %s: %s\n",
                 RememberedGameFile().c_str(), FileErrorText(error.code()).c_str());
  }
}

std::optional<std::string> FindGameFolder(QWidget* parent) {
  if (std::optional<std::string> remembered = RememberedGameFolder()) return remembered;
  QString startIn = QDir::homePath();
  for (;;) {
    const std::optional<QString> picked = AskForFolder(parent, startIn);
    if (!picked) return std::nullopt;
    if (std::optional<std::string> game = GameFolderOf(*picked)) return game;
    // Not a game folder: said why, and asked again from where the person was.
    ShowMessage(parent, QString::fromLatin1(kNotAGameFolderCaption),
                QString::fromLatin1(kNotAGameFolderText).arg(QDir::toNativeSeparators(*picked)),
                QMessageBox::Information);
    // Only a cancelled dialog or a usable pick leaves the loop; a wrong pick becomes the next
    // starting place.
    startIn = *picked;
  }
}

}  // namespace orvane
