#pragma once
// Finding the game folder for a start from the desktop's menu, which starts the player in the
// home folder with no argument (`--find-game`): the game folder of the last run that found its
// Music folder, while it still holds one; otherwise the folder the person chooses when asked.
// Every run that finds its Music folder remembers its game folder, in one small file under the
// XDG config home.

#include <optional>
#include <string>

class QWidget;

namespace orvane {

class GameFolder;

// $XDG_CONFIG_HOME/orvane-player/game-folder (~/.config when XDG_CONFIG_HOME is not set): the
// folder's path as it stands, bytes and all, then a line feed.
std::string RememberedGameFile();

// The remembered game folder, when it still holds a Music folder.
std::optional<std::string> RememberedGameFolder();

// Remembers `game` when it holds a Music folder and is not the one remembered already. The file
// is replaced atomically; a failure to write it is told on standard error and is no reason to
// stop.
void RememberGameFolder(const GameFolder& game);

// The dialog's object name and title, as a person and the tests see it.
inline constexpr char kGameFolderDialogName[] = "GameFolderDialog";
inline constexpr char kGameFolderDialogTitle[] = "Choose the Orvane game folder";

// What a folder without Music is told, before the dialog asks again (%1: the folder).
inline constexpr char kNotAGameFolderCaption[] = "Orvane game folder";
inline constexpr char kNotAGameFolderText[] =
    "%1 holds no Music folder.\r\rThe Orvane game folder is the folder the game is installed "
    "in: it holds the game's Music folder, whose group folders hold the music. Choose that "
    "folder, or its Music folder.";

// The game folder for --find-game: the remembered one, else the person's choice in a folder
// dialog. The Music folder itself stands for the folder above it; any other folder without
// Music is told so and the dialog asks again. Nothing when the dialog was cancelled.
std::optional<std::string> FindGameFolder(QWidget* parent = nullptr);

}  // namespace orvane
