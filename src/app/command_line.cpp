#include "app/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/program_name.h"
#include "platform/file_error.h"
#include "platform/file_system.h"

namespace orvane {

namespace {

constexpr int kBadArgument = 2;
constexpr int kNoCurrentFolder = 1;

const char* const kLongOptions[] = {"help", "version"};

std::string HelpText() {
  return std::string("Usage: ") + kExecutableName +
         " [OPTION]... [GAME_FOLDER]\n"
         "Play the soundtrack of the game Orvane from GAME_FOLDER, the game's folder (the one\n"
         "that holds Music). Without GAME_FOLDER, the current folder is the game folder.\n"
         "\n"
         "      --help     display this help and exit\n"
         "      --version  output version information and exit\n"
         "\n"
         "Exit status is 0 when the player closes, 2 when the command line is not understood.\n";
}

std::string VersionText() {
  return std::string(kExecutableName) + " (" + kProgramName + ") " ORVANE_VERSION "\n";
}

// An argument as it may stand in a one-line message: control bytes (a line feed in a folder's
// name, say) become '?'.
std::string Quoted(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    quoted += (byte < 0x20 || byte == 0x7f) ? '?' : c;
  }
  return quoted + "'";
}

CommandLine Refuse(const std::string& message, int exitCode = kBadArgument) {
  return {CommandLine::Action::kRefuse, "", std::string(kExecutableName) + ": " + message + "\n",
          exitCode};
}

CommandLine Print(std::string text) {
  return {CommandLine::Action::kPrint, "", std::move(text), 0};
}

// The long option that `name` (without its "--") stands for, as getopt_long matches them: the
// option itself or a prefix of it (no two options share a first letter); "" for none.
std::string LongOption(const std::string& name) {
  for (const char* option : kLongOptions)
    if (!name.empty() && std::strncmp(option, name.c_str(), name.size()) == 0) return option;
  return "";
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
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) return Refuse(cannotOpen + std::strerror(errno));
  struct stat info {};
  if (stat(real.get(), &info) != 0) return Refuse(cannotOpen + std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return Refuse(Quoted(argument) + " is not a folder");
  if (access(real.get(), R_OK | X_OK) != 0) return Refuse(cannotOpen + std::strerror(errno));
  return {CommandLine::Action::kStart, real.get(), "", 0};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::string& currentFolder) {
  std::vector<std::string> folders;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (optionsEnded || arg == "-" || arg.empty() || arg.front() != '-') {
      folders.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg.compare(0, 2, "--") == 0) {
      const std::string option = LongOption(arg.substr(2));
      if (option == "help") return Print(HelpText());
      if (option == "version") return Print(VersionText());
      return Refuse("unrecognized option " + Quoted(arg) + " (try '" + kExecutableName +
                    " --help')");
    } else {
      return Refuse("invalid option " + Quoted(arg) + " (try '" + kExecutableName + " --help')");
    }
  }
  if (folders.size() > 1)
    return Refuse("one game folder at most, not " + Quoted(folders[0]) + " and " +
                  Quoted(folders[1]) + (folders.size() > 2 ? " and more" : ""));
  if (folders.empty()) {
    if (currentFolder.empty())
      return Refuse("cannot find the current folder to start in", kNoCurrentFolder);
    return {CommandLine::Action::kStart, currentFolder, "", 0};
  }
  return GameFolderOf(folders[0], currentFolder);
}

CommandLine ParseCommandLine(int argc, char** argv) {
  std::string currentFolder;
  try {
    currentFolder = fs::CurrentFolder();
  } catch (const FileError&) {
    // A folder that was removed while it was current; only a relative or missing game folder
    // needs it, and those say so.
  }
  return ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                          currentFolder);
}

int PrintCommandLineText(const CommandLine& parsed) {
  if (parsed.action == CommandLine::Action::kRefuse) {
    std::fputs(parsed.text.c_str(), stderr);
    return parsed.exitCode;
  }
  if (std::fputs(parsed.text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
    const int error = errno;
    std::fprintf(stderr, "%s: write error: %s\n", kExecutableName, std::strerror(error));
    return 1;
  }
  return parsed.exitCode;
}

}  // namespace orvane
