/*
 * Keeps one folder path in a small text file between runs and trusts it only as far as the disk
 * still agrees. FindGameFolder tries that stored path first and opens a folder dialog when it is
 * missing, not absolute or no longer leads to music. A chosen folder is returned but not stored
 * here; storing is left to RememberGameFolder, which writes the format ReadRemembered parses.
 */
#include "app/game_finder.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>

#include "library/game_folder.h"
#include "platform/atomic_write.h"
#include "platform/file_error.h"
#include "platform/file_system.h"

namespace orvane {

namespace {

constexpr char kConfigFolder[] = "orvane-player";
constexpr char kFileName[] = "game-folder";

std::string ConfigFolder() {
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return fs::Join(QFile::encodeName(home).toStdString(), kConfigFolder);
}

std::optional<std::string> ReadRemembered() {
  try {
    std::string path = fs::ReadWholeFile(RememberedGameFile());
    // Takes off just the one line feed the writer adds, so "/a\n\n" gives "/a\n" and a folder name
    // ending in a line feed survives.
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

}  // namespace

std::string RememberedGameFile() {
  return fs::Join(ConfigFolder(), kFileName);
}

std::optional<std::string> RememberedGameFolder() {
  std::optional<std::string> path = ReadRemembered();
  if (!path || !HoldsMusic(*path)) return std::nullopt;
  return path;
}

void RememberGameFolder(const GameFolder& game) {
  // Compares with the stored text itself, without a look at the disk; an unreadable file gives
  // nullopt, which equals no path, so it is written anew.
  if (game.MusicFolder().empty() || ReadRemembered() == game.path()) return;
  try {
    QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(ConfigFolder())));
    fs::WriteFileAtomically(RememberedGameFile(), game.path() + "\n");
  } catch (const FileError& error) {
    std::fprintf(stderr, "orvane-player: cannot remember the game folder in %s: %s\n",
                 RememberedGameFile().c_str(), FileErrorText(error.code()).c_str());
  }
}

std::optional<std::string> FindGameFolder(QWidget* parent) {
  if (std::optional<std::string> remembered = RememberedGameFolder()) return remembered;
  QFileDialog dialog(parent, QString::fromLatin1(kGameFolderDialogTitle), QDir::homePath());
  dialog.setObjectName(QString::fromLatin1(kGameFolderDialogName));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  // canonicalPath resolves symbolic links and gives an empty string for a folder that does not
  // exist.
  const QString folder = QDir(chosen.first()).canonicalPath();
  if (folder.isEmpty()) return std::nullopt;  // gone meanwhile
  return QFile::encodeName(folder).toStdString();
}

}  // namespace orvane
