#pragma once
// The Windows program's command line: `orvane-player [GAME_FOLDER]`, with --help and --version.
// Without a game folder the program's own folder is the game folder when it holds Music (the
// player is copied into the game's folder and started from there, also from a shortcut that
// starts it elsewhere), and the current folder otherwise. It is read before anything else
// starts, so a request for help or a bad argument ends the program before a window or the sound
// device is opened.

#include <string>
#include <vector>

namespace orvane::win32 {

struct StartArguments {
  enum class Action {
    kStart,   // start the player in gameFolder
    kPrint,   // print text on standard output and end (--help, --version)
    kRefuse,  // print text, one line, on standard error and end
  };
  Action action = Action::kStart;
  std::wstring gameFolder;  // kStart: absolute
  std::string text;         // kPrint and kRefuse, ending in a line feed
  int exitCode = 0;         // 0, or 2 for a bad argument
};

// Reads the arguments that follow the program's name. `programFolder` and `currentFolder` are
// absolute; the program's folder is taken when it holds a Music folder.
StartArguments ReadStartArguments(const std::vector<std::wstring>& args,
                                  const std::wstring& programFolder,
                                  const std::wstring& currentFolder);

// The same for this process's command line and folders.
StartArguments ReadStartArguments();

// For kPrint and kRefuse: writes the text to standard output or error, which is the console the
// program was started from, when there is one; a start with neither (a double-click) shows it in
// a box. Returns the exit status.
int PrintStartText(const StartArguments& parsed);

}  // namespace orvane::win32
