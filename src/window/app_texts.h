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
