#pragma once
// The fixed texts of the window and its messages. A '\r' is a line break in a message box.

namespace orvane::text {

inline constexpr char kNoMusicCaption[] = "Error";
inline constexpr char kNoMusicText[] =
    "No music files were found.\r\rPlease copy this program into your Orvane folder before "
    "running it.";

inline constexpr char kHelpCaption[] = "Help";
inline constexpr char kHelpText[] =
    "Doubleclick (or press enter on) a sound file to add it to the player list.\r\r"
    "Doubleclick (or press enter on) a sound file group to add all files to the play list "
    "(ignoring transition files)\r\r"
    "Press play to hear what you've added to the play list.";

inline constexpr char kAboutCaption[] = "About";
inline constexpr char kAboutLine[] =
    "Plays the music of the game Orvane without gaps: build a play list from the game's Music "
    "folder, save it and load it back.";

inline constexpr char kPlay[] = "Play";
inline constexpr char kStop[] = "Stop";
inline constexpr char kClearList[] = "Clear list";
inline constexpr char kStopAndClearList[] = "Stop && Clear list";  // "&&" shows as one '&'

// What each button does, as its tool tip says (and a screen reader reads as its description);
// a button with a shortcut key shows it after its tip, in brackets.
inline constexpr char kPlayTip[] = "Play the list from its first entry";
inline constexpr char kResumeTip[] = "Go on from where the music was paused";
inline constexpr char kStopTip[] = "Stop the music";
inline constexpr char kClearListTip[] = "Empty the play list";
inline constexpr char kStopAndClearListTip[] = "Stop the music and empty the play list";
inline constexpr char kLoadListTip[] = "Replace the play list with one saved in a text file";
inline constexpr char kSaveListTip[] = "Write the play list to a text file, one track per line";
inline constexpr char kHelpTip[] = "How to build a play list and play it";
inline constexpr char kAboutTip[] = "The player's version";

// The shortcut keys, in Qt's portable notation.
inline constexpr char kHelpKey[] = "F1";
inline constexpr char kLoadListKey[] = "Ctrl+O";
inline constexpr char kSaveListKey[] = "Ctrl+S";
inline constexpr char kExportListKey[] = "Ctrl+E";

// What a screen reader says of the hidden default button, which has the focus at start.
inline constexpr char kAddDescription[] = "Adds the node selected in the tree to the play list";

// A transition piece in the library tree, as a screen reader describes it and as its tool tip
// tells it (%1: its length).
inline constexpr char kTransitionPiece[] = "transition piece";
inline constexpr char kTransitionPieceTip[] =
    "Transition piece, %1: adding its group leaves it out";

// The box a long Load list shows while it reads.
inline constexpr char kLoadingCaption[] = "Load list";
inline constexpr char kLoadingList[] = "Reading the play list...";
inline constexpr char kCancelLoading[] = "Cancel";

inline constexpr char kTextFilesFilter[] = "Text files (*.TXT)";
inline constexpr char kAllFilesFilter[] = "All files(*.*)";

}  // namespace orvane::text
