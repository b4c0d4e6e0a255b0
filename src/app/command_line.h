#pragma once
// The command line: `orvane-player [GAME_FOLDER]`, with --find-game, --help and --version, and
// `orvane-player --export DIR [--format flac|wav|opus] [--list FILE] [--one-file]
// [--bitrate KBITS] [--force] [GAME_FOLDER]`,
// which exports tracks with no window. It is read before anything else starts, so a request for
// help or a bad argument ends the program before a window or the sound device is opened.

#include <string>
#include <vector>

namespace orvane {

inline constexpr char kExecutableName[] = "orvane-player";

struct CommandLine {
  enum class Action {
    kStart,   // start the player in gameFolder
    kPrint,   // print text on standard output and end (--help, --version)
    kRefuse,  // print text, one line, on standard error and end
    kExport,  // export the library (or the list) of gameFolder to exportFolder, no window
  };
  Action action;
  std::string gameFolder;  // kStart: the game folder, absolute, every link resolved
  std::string text;        // kPrint and kRefuse, ending in a line feed
  int exitCode;            // 0, or 2 for a bad argument (1 when the current folder is unknown)
  // kStart without a game folder on the command line: --find-game asked for the game folder to
  // be found (the remembered one, or the person's choice) instead of taking the current one.
  // gameFolder is then the current folder, the one to fall back on.
  bool findGame = false;
  // kExport: absolute paths (the list "" when the whole library goes), the format's word.
  std::string exportFolder = "";
  std::string exportFormat = "flac";
  std::string exportList = "";
  bool force = false;
  bool oneFile = false;   // one gapless file with its CUE sheet
  int exportBitrate = 0;  // Opus's, in kbit/s; 0: the encoder's own choice
};

// Reads the arguments that follow the program's name. Options are --find-game, --help,
// --version and the export's (or any unambiguous prefix of them, as getopt allows; a value as
// "--list FILE" or "--list=FILE"), "--" ends the options; at most one game folder
// may follow, which must be a folder that can be read. Without one, the game folder is
// `currentFolder`, which a relative one is taken from too ("" when the current folder is
// unknown).
CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::string& currentFolder);

// The same, for main's arguments and the process's current folder.
CommandLine ParseCommandLine(int argc, char** argv);

// For kPrint and kRefuse: writes the text where it belongs and returns the exit status, which
// is 1 when standard output could not take it (a full disk, a closed pipe).
int PrintCommandLineText(const CommandLine& parsed);

}  // namespace orvane
