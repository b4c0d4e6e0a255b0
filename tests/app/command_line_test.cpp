// The command line, as a table: each row gives the arguments and what the player must do with
// them, against a start folder holding a game folder, a file, a link and folders whose names
// look like options.

#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace orvane {
namespace {

using Action = CommandLine::Action;

using test::RealPath;

// Builds the start folder for the table tests. GoogleTest constructs a new fixture for each test,
// so a folder added or locked in one test is not there in the next.
class CommandLineTest : public testing::Test {
 protected:
  CommandLineTest() {
    temp_.MakeFolder("start/game/Music/abc");
    // A plain file where a folder is expected. Named directly it is refused as "not a folder"; a
    // path leading through it fails with "Not a directory".
    temp_.WriteFile("start/track.raw", "data");
    temp_.MakeFolder("start/-");
    temp_.MakeFolder("start/--help");
    temp_.MakeFolder("start/--find-game");
    temp_.MakeFolder("start/a folder");
    // The target is relative, so it is looked up beside the link: start/link leads to start/game.
    symlink("game", temp_.At("start/link").c_str());
    // Resolved because the parser's answers are compared as text with paths built on start_. Were
    // the temporary folder itself reached through a link, the same folder would otherwise have two
    // spellings.
    start_ = RealPath(temp_.At("start"));
  }

  test::TempDir temp_;
  std::string start_;
};

// The whole help text is compared byte for byte, spacing included, so a change to the parser's
// help has to be made here as well.
const std::string kHelp =
    "Usage: orvane-player [OPTION]... [GAME_FOLDER]\n"
    "Play the soundtrack of the game Orvane from GAME_FOLDER, the game's folder (the one\n"
    "that holds Music). Without GAME_FOLDER, the current folder is the game folder.\n"
    "\n"
    "      --find-game  without GAME_FOLDER: play from the game folder of the last run\n"
    "                   that found its Music folder, or else ask for the game folder\n"
    "                   (and remember it); the desktop's menu starts the player so\n"
    "      --help       display this help and exit\n"
    "      --version    output version information and exit\n"
    "\n"
    "  or:  orvane-player --export DIR [--format FORMAT] [--list FILE] [--one-file]\n"
    "                     [--bitrate KBITS] [--force] [GAME_FOLDER]\n"
    "Export the game's tracks as tagged sound files into DIR, with no window: every track\n"
    "of the library as DIR/GROUP/TRACK.EXT, or with --list the play-list FILE's entries as\n"
    "DIR/NN TRACK.EXT, numbered by place. A line on standard error shows the progress when\n"
    "it is a terminal; otherwise only failures are told, each once.\n"
    "\n"
    "      --export DIR     the folder to write to (made when missing)\n"
    "      --format FORMAT  flac (the default), wav or opus (Ogg Opus, 48 kHz)\n"
    "      --list FILE      export the entries of this play list instead of the library\n"
    "      --one-file       the list (or the library) as one gapless file, named as the\n"
    "                       list's file (or \"Orvane soundtrack\"), with a CUE sheet\n"
    "      --bitrate KBITS  Opus's bitrate, 6 to 510 kbit/s (default: the encoder's own)\n"
    "      --force          replace files that exist already (without it they are failures)\n"
    "\n"
    "Exit status is 0 when the player closes, 2 when the command line is not understood.\n"
    "An export exits 0 when every file was written, 1 when some failed.\n";
// ORVANE_VERSION is joined to the literals beside it at compile time, so it must be defined as a
// quoted string.
const std::string kVersion = "orvane-player (Orvane soundtrack player) " ORVANE_VERSION "\n";
// Ends the refusals about how an option is written: unknown, ambiguous, or lacking its value.
// Refusals about a folder, a format's name or an option out of place end without it.
const std::string kTryHelp = " (try 'orvane-player --help')\n";

// A command line that must start the player. Rows that expect no search leave findGame out and get
// false.
struct StartCase {
  std::vector<std::string> args;  // "@" stands for the start folder's absolute path
  std::string folder;             // the game folder, inside the start folder ("" for itself)
  bool findGame = false;          // the game folder is to be found, the start folder the fallback
};

// All rows expect exit code 0 and no text; only the folder and findGame differ. The folder comes
// back absolute and resolved, so "./game/../game/." and "link" both give start_/game.
TEST_F(CommandLineTest, StartsInTheNamedFolderResolved) {
  const StartCase cases[] = {
      {{}, ""},
      {{"game"}, "game"},
      {{"@/game"}, "game"},
      {{"game/"}, "game"},
      {{"./game/../game/."}, "game"},
      {{"link"}, "game"},  // a link is followed, as the current folder's path is
      {{"a folder"}, "a folder"},
      {{"-"}, "-"},                  // a lone '-' is a name
      {{"--", "--help"}, "--help"},  // and so is everything after "--"
      {{"--", "game"}, "game"},
      {{"--"}, ""},
      {{"game", "--"}, "game"},
      {{"--find-game"}, "", true},
      {{"--find"}, "", true},
      {{"--find-game", "game"}, "game"},  // a named folder is the game folder: nothing to find
      {{"game", "--find-game"}, "game"},
      {{"--", "--find-game"}, "--find-game", false},
  };
  for (const StartCase& c : cases) {
    // Copied because the table is const and a leading "@" is replaced in place: "@/game" becomes
    // start_ + "/game". This lets a table row hold an absolute path that is known only once the
    // fixture has run.
    std::vector<std::string> args = c.args;
    for (std::string& arg : args)
      if (arg.rfind('@', 0) == 0) arg = start_ + arg.substr(1);
    const CommandLine parsed = ParseCommandLine(args, start_);
    // The start folder itself is expected without a trailing slash, so "/" is added only before a
    // name.
    const std::string expected = c.folder.empty() ? start_ : start_ + "/" + c.folder;
    // The row without arguments has no args[0] to label it with, hence the separate text.
    SCOPED_TRACE(args.empty() ? "(no arguments)" : args[0]);
    EXPECT_EQ(parsed.action, Action::kStart) << parsed.text;
    EXPECT_EQ(parsed.gameFolder, expected);
    EXPECT_EQ(parsed.exitCode, 0);
    EXPECT_EQ(parsed.text, "");
    // The same word gives both answers: "--find-game" alone is the option and sets the flag, while
    // after "--" it is the name of a folder and leaves the flag false.
    EXPECT_EQ(parsed.findGame, c.findGame);
  }
}

// A command line that must end with a text and an exit code instead of a start. The text is the
// whole output, line feed included; the export tests use this type for their refusals too.
struct TextCase {
  std::vector<std::string> args;
  Action action;
  int exitCode;
  std::string text;
};

// A shortened option is accepted but a lengthened one is not: "--he" stands for --help, "--helpme"
// is unrecognized. "--help=yes" is refused as well, since the option takes no value. Printed texts
// exit with 0 and all refusals in this table with 2.
TEST_F(CommandLineTest, PrintsHelpVersionOrOneLineOfRefusal) {
  // In the row with the escape, the hex escape ends at "[", which is no hex digit, so the name
  // holds the byte 0x1b followed by "[2J". The line feed and that byte each come out as "?", and
  // the printable rest stays. With three folders the message names the first two and adds "and
  // more".
  const TextCase cases[] = {
      {{"--help"}, Action::kPrint, 0, kHelp},
      {{"--he"}, Action::kPrint, 0, kHelp},  // an unambiguous prefix, as getopt takes it
      {{"--version"}, Action::kPrint, 0, kVersion},
      {{"--v"}, Action::kPrint, 0, kVersion},
      // Options count wherever they stand, the first one first; operands are checked after.
      {{"missing", "--help"}, Action::kPrint, 0, kHelp},
      {{"game", "game", "--version"}, Action::kPrint, 0, kVersion},
      {{"--version", "--bogus"}, Action::kPrint, 0, kVersion},
      {{"--bogus", "--help"},
       Action::kRefuse,
       2,
       "orvane-player: unrecognized option '--bogus'" + kTryHelp},
      {{"--helpme"},
       Action::kRefuse,
       2,
       "orvane-player: unrecognized option '--helpme'" + kTryHelp},
      {{"--help=yes"},
       Action::kRefuse,
       2,
       "orvane-player: unrecognized option '--help=yes'" + kTryHelp},
      {{"-h"}, Action::kRefuse, 2, "orvane-player: invalid option '-h'" + kTryHelp},
      {{"missing"},
       Action::kRefuse,
       2,
       "orvane-player: cannot open game folder 'missing': No such file or directory\n"},
      {{""},
       Action::kRefuse,
       2,
       "orvane-player: cannot open game folder '': No such file or directory\n"},
      {{"track.raw"}, Action::kRefuse, 2, "orvane-player: 'track.raw' is not a folder\n"},
      {{"track.raw/Music"},
       Action::kRefuse,
       2,
       "orvane-player: cannot open game folder 'track.raw/Music': Not a directory\n"},
      {{"game", "link"},
       Action::kRefuse,
       2,
       "orvane-player: one game folder at most, not 'game' and 'link'\n"},
      {{"game", "--", "x", "y"},
       Action::kRefuse,
       2,
       "orvane-player: one game folder at most, not 'game' and 'x' and more\n"},
      // A name with a line feed or an escape still makes one line, with no terminal control.
      {{"two\nlines\x1b[2J"},
       Action::kRefuse,
       2,
       "orvane-player: cannot open game folder 'two?lines?[2J': No such file or directory\n"},
  };
  for (const TextCase& c : cases) {
    // Every row has at least one argument, if only an empty one, so args[0] exists.
    SCOPED_TRACE(c.args[0]);
    const CommandLine parsed = ParseCommandLine(c.args, start_);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.exitCode, c.exitCode);
    EXPECT_EQ(parsed.text, c.text);
    // No folder is handed back unless the player is to start, even where a valid one was named, as
    // in "game game --version".
    EXPECT_EQ(parsed.gameFolder, "");
  }
}

// A command line that must start an export. A bool without a default makes force part of each row.
struct ExportCase {
  std::vector<std::string> args;
  std::string folder;  // the export folder, inside the start folder
  std::string format;
  std::string list;  // inside the start folder; "" for none
  bool force;
  std::string game;  // inside the start folder ("" for itself)
};

// A value may follow its option as the next argument or be joined to it with "=". Neither the
// export folder nor the play list exists in the fixture, so these rows also hold the parser to
// accepting paths that are not there yet; the game folder, by contrast, must exist.
TEST_F(CommandLineTest, ExportTakesItsFolderFormatListAndForce) {
  const ExportCase cases[] = {
      {{"--export", "out"}, "out", "flac", "", false, ""},
      {{"--export=out", "--format", "opus", "game"}, "out", "opus", "", false, "game"},
      {{"game", "--export", "@/x", "--list", "l.txt", "--force"},
       "x",
       "flac",
       "l.txt",
       true,
       "game"},
      {{"--exp", "out", "--form=wav", "--forc"}, "out", "wav", "", true, ""},  // prefixes
      {{"--export", "--help"}, "--help", "flac", "", false, ""},  // a value, not an option
  };
  for (const ExportCase& c : cases) {
    std::vector<std::string> args = c.args;
    for (std::string& arg : args)
      if (arg.rfind('@', 0) == 0) arg = start_ + arg.substr(1);
    // Each row has at least two arguments, which args[1] relies on.
    SCOPED_TRACE(args[0] + " " + args[1]);
    const CommandLine parsed = ParseCommandLine(args, start_);
    EXPECT_EQ(parsed.action, Action::kExport) << parsed.text;
    // A relative export folder is taken from the start folder; the absolute "@/x" must come out
    // unchanged, which is again start_ + "/x".
    EXPECT_EQ(parsed.exportFolder, start_ + "/" + c.folder);
    EXPECT_EQ(parsed.exportFormat, c.format);
    // Without --list the path stays empty. Joining it to the start folder regardless would turn
    // "no list" into a folder's path.
    EXPECT_EQ(parsed.exportList, c.list.empty() ? "" : start_ + "/" + c.list);
    EXPECT_EQ(parsed.force, c.force);
    // Only the game folder is put through RealPath, since it is the one path here that the fixture
    // has made.
    EXPECT_EQ(parsed.gameFolder, c.game.empty() ? start_ : RealPath(start_ + "/" + c.game));
  }
  // "--fo" fits both --format and --force and is ambiguous, while "--form" and "--forc" in the
  // table above fit one each. A bare "--export" has no argument at all and "--export=" has an
  // empty one, and each gets a message of its own. The export's other options are refused when
  // --export is missing.
  const TextCase refused[] = {
      {{"--format", "wav"},
       Action::kRefuse,
       2,
       "orvane-player: option '--format' is for an export, with --export DIR\n"},
      {{"--force"},
       Action::kRefuse,
       2,
       "orvane-player: option '--force' is for an export, with --export DIR\n"},
      {{"--export"},
       Action::kRefuse,
       2,
       "orvane-player: option '--export' requires an argument" + kTryHelp},
      {{"--export="},
       Action::kRefuse,
       2,
       "orvane-player: option '--export' needs a value" + kTryHelp},
      {{"--export", "out", "--format", "mp3"},
       Action::kRefuse,
       2,
       "orvane-player: unknown format 'mp3' (flac, wav or opus)\n"},
      {{"--fo", "x"}, Action::kRefuse, 2, "orvane-player: option '--fo' is ambiguous" + kTryHelp},
      {{"--force=yes"},
       Action::kRefuse,
       2,
       "orvane-player: unrecognized option '--force=yes'" + kTryHelp},
      {{"--export", "out", "missing"},
       Action::kRefuse,
       2,
       "orvane-player: cannot open game folder 'missing': No such file or directory\n"},
  };
  for (const TextCase& c : refused) {
    SCOPED_TRACE(c.args[0]);
    const CommandLine parsed = ParseCommandLine(c.args, start_);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.exitCode, c.exitCode);
    EXPECT_EQ(parsed.text, c.text);
  }
}

// A bitrate of 0 means that none was given; the accepted range starts at 6, so 0 cannot be
// mistaken for a chosen value. Both ends of the range, 6 and 510, are accepted.
TEST_F(CommandLineTest, ExportTakesOneFileAndAnOpusBitrate) {
  struct Case {
    std::vector<std::string> args;
    bool oneFile;
    int bitrate;
  };
  const Case cases[] = {
      {{"--export", "out"}, false, 0},
      {{"--export", "out", "--one-file"}, true, 0},
      {{"--export", "out", "--format", "opus", "--bitrate", "64"}, false, 64},
      {{"--export", "out", "--one", "--format=opus", "--bit=510"}, true, 510},
      {{"--export", "out", "--format=opus", "--bitrate", "6"}, false, 6},
  };
  for (const Case& c : cases) {
    // The whole argument list is the label, as every accepted row begins with the same "--export".
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine parsed = ParseCommandLine(c.args, start_);
    EXPECT_EQ(parsed.action, Action::kExport) << parsed.text;
    EXPECT_EQ(parsed.oneFile, c.oneFile);
    EXPECT_EQ(parsed.exportBitrate, c.bitrate);
  }
  const std::string outOfRange = " is not a whole number of kbit/s from 6 to 510\n";
  // The last row names no format, so the default, flac, applies and a bitrate has no meaning for
  // it.
  const TextCase refused[] = {
      {{"--one-file"},
       Action::kRefuse,
       2,
       "orvane-player: option '--one-file' is for an export, with --export DIR\n"},
      {{"--bitrate", "64"},
       Action::kRefuse,
       2,
       "orvane-player: option '--bitrate' is for an export, with --export DIR\n"},
      {{"--export", "out", "--bitrate", "64"},
       Action::kRefuse,
       2,
       "orvane-player: option '--bitrate' is for --format opus\n"},
  };
  std::vector<TextCase> all(std::begin(refused), std::end(refused));
  // One step outside each end of the range, a number with a letter after it, a number too large
  // for 32 bits, and a negative one. All get the same message, which quotes the argument as typed.
  // "-64" has to be taken as the bitrate's value, not as an option.
  for (const char* bitrate : {"5", "511", "64k", "99999999999", "-64"})
    all.push_back({{"--export", "out", "--format", "opus", "--bitrate", bitrate},
                   Action::kRefuse,
                   2,
                   "orvane-player: bitrate '" + std::string(bitrate) + "'" + outOfRange});
  for (const TextCase& c : all) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine parsed = ParseCommandLine(c.args, start_);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.exitCode, c.exitCode);
    EXPECT_EQ(parsed.text, c.text);
  }
}

// The empty second argument stands for a current folder that could not be found. These refusals
// exit with 1, not 2: the command line itself was understood.
TEST_F(CommandLineTest, UnknownCurrentFolderStopsOnlyWhatNeedsIt) {
  // The current folder was removed while the player was started in it.
  const CommandLine bare = ParseCommandLine({}, "");
  EXPECT_EQ(bare.action, Action::kRefuse);
  EXPECT_EQ(bare.exitCode, 1);
  EXPECT_EQ(bare.text, "orvane-player: cannot find the current folder to start in\n");

  const CommandLine relative = ParseCommandLine({"game"}, "");
  EXPECT_EQ(relative.action, Action::kRefuse);
  EXPECT_EQ(relative.exitCode, 1);
  EXPECT_EQ(relative.text,
            "orvane-player: cannot find the current folder, which 'game' is relative to\n");

  // An absolute path does not depend on the current folder, so the start succeeds.
  const CommandLine absolute = ParseCommandLine({start_ + "/game"}, "");
  EXPECT_EQ(absolute.action, Action::kStart);
  EXPECT_EQ(absolute.gameFolder, start_ + "/game");

  // The version needs no folder at all, so it is printed as usual.
  EXPECT_EQ(ParseCommandLine({"--version"}, "").text, kVersion);
}

// Root passes permission checks, so a test run as root would find the locked folder readable; the
// parse therefore goes through RunUnprivileged. The verdict comes back as a number because a
// failed expectation inside a child process would not be counted in this one.
TEST_F(CommandLineTest, AFolderThatCannotBeReadIsRefused) {
  const std::string locked = temp_.MakeFolder("start/locked");
  chmod(locked.c_str(), 0);
  // Done before the child starts: a folder further up that the child may not pass would give the
  // same "Permission denied" for the wrong reason.
  test::OpenPathToOthers(start_);
  // A local copy, because a lambda cannot capture a member by name; it would need the whole
  // fixture through this.
  const std::string start = start_;
  // Exit codes of the child: 0 refused as expected, 1 otherwise.
  const int result = test::RunUnprivileged([&start] {
    const CommandLine parsed = ParseCommandLine({"locked"}, start);
    return parsed.action == Action::kRefuse && parsed.exitCode == 2 &&
                   parsed.text ==
                       "orvane-player: cannot open game folder 'locked': Permission denied\n"
               ? 0
               : 1;
  });
  // Restored before the check, so the owner can list the folder again, as a recursive removal of
  // the tree has to.
  chmod(locked.c_str(), 0700);
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace orvane
