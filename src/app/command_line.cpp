/*
 * Turns the program's arguments into one CommandLine, whose action tells the caller to start,
 * print, refuse or export. The argc and argv form finds the current folder and hands it to the
 * vector form. That one sorts the arguments into folders and option values, checks how they
 * combine and then resolves the paths, returning a refusal at the first problem.
 * PrintCommandLineText serves the results that only carry text.
 */
#include "app/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/program_name.h"
#include "platform/real_path.h"

namespace orvane {

namespace {

// The exit status of a refusal unless the caller passes another. An unknown current folder gets
// its own, as the arguments themselves may be well formed.
constexpr int kBadArgument = 2;
constexpr int kNoCurrentFolder = 1;

// A new name here can make a prefix ambiguous that used to work: "--fo" already fits both format
// and force. An option that takes a value must stand in both lists, as TakesValue is asked only
// about names found in this one.
const char* const kLongOptions[] = {"find-game", "help",  "version",  "export", "format",
                                    "list",      "force", "one-file", "bitrate"};
// The options that take a value, as "--export DIR" or "--export=DIR".
const char* const kValueOptions[] = {"export", "format", "list", "bitrate"};
// Opus's own range of bitrates for a stereo stream, in kbit/s.
constexpr int kMinBitrate = 6;
// Both bounds are inclusive. The check on --bitrate reads at most three digits, so a maximum above
// 999 would need that limit raised too, and HelpText spells the range out by hand.
constexpr int kMaxBitrate = 510;

std::string HelpText() {
  return std::string("Usage: ") + kExecutableName +
         " [OPTION]... [GAME_FOLDER]\n"
         "Play the soundtrack of the game Orvane from GAME_FOLDER, the game's folder (the one\n"
         "that holds Music). Without GAME_FOLDER, the current folder is the game folder.\n"
         "\n"
         "      --find-game  without GAME_FOLDER: play from the game folder of the last run\n"
         "                   that found its Music folder, or else ask for the game folder\n"
         "                   (and remember it); the desktop's menu starts the player so\n"
         "      --help       display this help and exit\n"
         "      --version    output version information and exit\n"
         "\n"
         "  or:  " +
         kExecutableName +
         " --export DIR [--format FORMAT] [--list FILE] [--one-file]\n"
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
}

// ORVANE_VERSION has to be a string literal, since it is joined to its neighbours at compile time.
std::string VersionText() {
  return std::string(kExecutableName) + " (" + kProgramName + ") " ORVANE_VERSION "\n";
}

// An argument as it may stand in a one-line message: control bytes (a line feed in a folder's
// name, say) become '?'.
std::string Quoted(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) {
    // Without the cast, the bytes of a UTF-8 letter would be negative where char is signed, fall
    // below 0x20 and become '?'.
    const auto byte = static_cast<unsigned char>(c);
    quoted += (byte < 0x20 || byte == 0x7f) ? '?' : c;
  }
  return quoted + "'";
}

// Takes the bare message: the program's name in front and the line feed behind are added here.
CommandLine Refuse(const std::string& message, int exitCode = kBadArgument) {
  return {CommandLine::Action::kRefuse, "", std::string(kExecutableName) + ": " + message + "\n",
          exitCode};
}

CommandLine Print(std::string text) {
  return {CommandLine::Action::kPrint, "", std::move(text), 0};
}

// The long option that `name` (without its "--") stands for, as getopt_long matches them: the
// option itself or an unambiguous prefix of it; "" for none, "?" for a prefix of several.
std::string LongOption(const std::string& name) {
  // An exact name returns at once, so it would win even if it also began a longer option.
  // Otherwise the first match is kept and any further one turns it into "?": "form" gives format,
  // "f" gives "?".
  std::string found;
  for (const char* option : kLongOptions) {
    if (name == option) return option;
    if (!name.empty() && std::strncmp(option, name.c_str(), name.size()) == 0)
      found = found.empty() ? option : "?";
  }
  return found;
}

bool TakesValue(const std::string& option) {
  for (const char* valueOption : kValueOptions)
    if (option == valueOption) return true;
  return false;
}

// A path as given, made absolute against the current folder.
std::string Absolute(const std::string& path, const std::string& currentFolder) {
  // The path must not be empty, as front() is read first; ParseCommandLine refuses empty values
  // before it gets here. With no current folder a relative path would come back unchanged, which
  // the caller rules out too.
  return path.front() == '/' || currentFolder.empty() ? path : fs::Join(currentFolder, path);
}

// The game folder named by `argument`, checked and made absolute with every link resolved (the
// same form the current folder has when the player starts without an argument).
CommandLine GameFolderOf(const std::string& argument, const std::string& currentFolder) {
  const std::string cannotOpen = "cannot open game folder " + Quoted(argument) + ": ";
  // An empty name would otherwise resolve to the current folder itself.
  if (argument.empty()) return Refuse(cannotOpen + std::strerror(ENOENT));
  std::string path = argument;
  if (argument.front() != '/') {
    if (currentFolder.empty())
      return Refuse("cannot find the current folder, which " + Quoted(argument) + " is relative to",
                    kNoCurrentFolder);
    path = fs::Join(currentFolder, argument);
  }
  // The failing steps below tell their reason from errno, so a call put between a step and its
  // message could change what is told.
  const std::optional<std::string> real = fs::TryRealPath(path);
  if (!real) return Refuse(cannotOpen + std::strerror(errno));
  struct stat info {};
  if (stat(real->c_str(), &info) != 0) return Refuse(cannotOpen + std::strerror(errno));
  // The stat succeeded here, so errno holds no reason and the message carries its own.
  if (!S_ISDIR(info.st_mode)) return Refuse(Quoted(argument) + " is not a folder");
  // Reading lists the folder's entries and the execute bit lets them be reached; the game folder
  // needs both.
  if (access(real->c_str(), R_OK | X_OK) != 0) return Refuse(cannotOpen + std::strerror(errno));
  return {CommandLine::Action::kStart, *real, "", 0};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::string& currentFolder) {
  // Folders are gathered rather than judged at once, so they may stand before, between or after
  // the options.
  std::vector<std::string> folders;
  std::map<std::string, std::string> values;  // the options given, each with its value
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as folders, and after "--" so does everything, which
    // lets a folder's name begin with a dash.
    if (optionsEnded || arg == "-" || arg.empty() || arg.front() != '-') {
      folders.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg.compare(0, 2, "--") == 0) {
      const std::size_t equals = arg.find('=');
      // Only the part between the dashes and the first '=' is the name: in "--list=a=b" the '=' is
      // at 6, so four characters from 2 give "list" and the value is "a=b".
      const std::string option =
          LongOption(arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
      const std::string tryHelp = std::string(" (try '") + kExecutableName + " --help')";
      if (option == "?") return Refuse("option " + Quoted(arg) + " is ambiguous" + tryHelp);
      // A value given to an option that takes none, as in "--force=yes", is refused here as well.
      if (option.empty() || (!TakesValue(option) && equals != std::string::npos))
        return Refuse("unrecognized option " + Quoted(arg) + tryHelp);
      // Help and version answer as soon as they are met: mistakes after them go unread, while one
      // before them has already been refused.
      if (option == "help") return Print(HelpText());
      if (option == "version") return Print(VersionText());
      std::string value;
      if (TakesValue(option)) {
        if (equals != std::string::npos) {
          value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
          // The next argument is taken whatever it looks like, so "--list --force" names a list
          // called "--force". Moving i on keeps it from being read again as an option.
          value = args[++i];
        } else {
          return Refuse("option '--" + option + "' requires an argument" + tryHelp);
        }
        // Later code calls front() on the values of export and list, which relies on none of them
        // being empty.
        if (value.empty()) return Refuse("option '--" + option + "' needs a value" + tryHelp);
      }
      // A repeated option keeps its last value. Flags are stored with an empty value, so it is
      // count() that tells whether one was given.
      values[option] = value;
    } else {
      return Refuse("invalid option " + Quoted(arg) + " (try '" + kExecutableName + " --help')");
    }
  }
  if (folders.size() > 1)
    return Refuse("one game folder at most, not " + Quoted(folders[0]) + " and " +
                  Quoted(folders[1]) + (folders.size() > 2 ? " and more" : ""));
  if (values.count("export") && values.count("find-game"))
    return Refuse(
        "option '--find-game' is for starting the window; an export takes the game "
        "folder it is given");
  // From here on the combinations are checked, before any path is looked at. An unknown format is
  // refused ahead of any complaint about the bitrate.
  if (!values.count("export")) {
    for (const char* needsExport : {"format", "list", "force", "one-file", "bitrate"})
      if (values.count(needsExport))
        return Refuse(std::string("option '--") + needsExport +
                      "' is for an export, with --export DIR");
  } else if (values.count("format") && values["format"] != "flac" && values["format"] != "wav" &&
             values["format"] != "opus") {
    return Refuse("unknown format " + Quoted(values["format"]) + " (flac, wav or opus)");
  } else if (values.count("bitrate")) {
    // With no --format this compares an empty string and refuses, so the default flac takes no
    // bitrate. The lookup adds an empty format entry in that case, which does no harm as the
    // function returns at once.
    if (values["format"] != "opus") return Refuse("option '--bitrate' is for --format opus");
    const std::string& text = values["bitrate"];
    const bool digits =
        text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
    // At most three digits reach stoi, so it cannot overflow. Other text becomes 0, which lies
    // below the minimum and is refused with the rest: "064" gives 64, while "511", "12k" and
    // "1000" are refused.
    const int kbits = digits ? std::stoi(text) : 0;
    if (kbits < kMinBitrate || kbits > kMaxBitrate)
      return Refuse("bitrate " + Quoted(text) + " is not a whole number of kbit/s from " +
                    std::to_string(kMinBitrate) + " to " + std::to_string(kMaxBitrate));
  }
  CommandLine parsed;
  if (folders.empty()) {
    if (currentFolder.empty())
      return Refuse("cannot find the current folder to start in", kNoCurrentFolder);
    // --find-game may end up in the current folder too (the person cancelled the choice).
    parsed = {CommandLine::Action::kStart, currentFolder, "", 0};
    // Set only when no folder was named; a named folder takes precedence over --find-game.
    parsed.findGame = values.count("find-game") > 0;
  } else {
    parsed = GameFolderOf(folders[0], currentFolder);
  }
  // A refusal from GameFolderOf passes through unchanged, and an ordinary start needs nothing
  // more.
  if (parsed.action != CommandLine::Action::kStart || !values.count("export")) return parsed;
  // Reached with an unknown current folder only when the game folder was given as an absolute
  // path. The export can still go on if its own paths are absolute too.
  if (currentFolder.empty() &&
      (values["export"].front() != '/' || (values.count("list") && values["list"].front() != '/')))
    return Refuse("cannot find the current folder, which the export's paths are relative to",
                  kNoCurrentFolder);
  // The export reuses the start's result, so its game folder has passed the same checks.
  parsed.action = CommandLine::Action::kExport;
  parsed.exportFolder = Absolute(values["export"], currentFolder);
  if (values.count("format")) parsed.exportFormat = values["format"];
  if (values.count("list")) parsed.exportList = Absolute(values["list"], currentFolder);
  parsed.force = values.count("force") > 0;
  parsed.oneFile = values.count("one-file") > 0;
  // The text was found to be a number in range above, so stoi cannot throw here.
  if (values.count("bitrate")) parsed.exportBitrate = std::stoi(values["bitrate"]);
  return parsed;
}

CommandLine ParseCommandLine(int argc, char** argv) {
  std::string currentFolder;
  try {
    currentFolder = fs::CurrentFolder();
  } catch (const FileError&) {
    // A folder that was removed while it was current; only a relative or missing game folder
    // needs it, and those say so.
  }
  // Skips the program's name, but with an argc of 0 there is none to skip and the range stays
  // empty.
  return ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                          currentFolder);
}

int PrintCommandLineText(const CommandLine& parsed) {
  if (parsed.action == CommandLine::Action::kRefuse) {
    std::fputs(parsed.text.c_str(), stderr);
    return parsed.exitCode;
  }
  // Standard output may be buffered, so a full disk can show only at the flush; checking fputs
  // alone would miss it.
  if (std::fputs(parsed.text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
    // Saved first, since the calls that report the error may change errno.
    const int error = errno;
    std::fprintf(stderr, "%s: write error: %s\n", kExecutableName, std::strerror(error));
    return 1;
  }
  return parsed.exitCode;
}

}  // namespace orvane
