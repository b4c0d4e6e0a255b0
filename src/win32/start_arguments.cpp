/*
 * Turns the command line into a decision: start in a folder, print a text, or refuse with a
 * message. The reader without parameters collects the process's arguments and the two candidate
 * folders and hands them to the one with parameters, which returns at the first option it can act
 * on or must reject, and judges folder names only after its loop. Reading writes nothing, since a
 * refusal is a result like the others. PrintStartText writes it afterwards, to a standard handle,
 * the parent's console or a message box.
 */
#include "win32/start_arguments.h"

// The system's headers after windows.h, which they build on.
#include <windows.h>

#include <shellapi.h>

#include "library/game_folder.h"
#include "platform/program_name.h"
#include "platform/wide_text.h"
#include "platform/windows_path.h"

namespace orvane::win32 {

namespace {

using wide_text::NameFromWide;

constexpr char kExecutableName[] = "orvane-player";
constexpr int kBadArgument = 2;

std::string HelpText() {
  return std::string("Usage: ") + kExecutableName +
         " [OPTION]... [GAME_FOLDER]\n"
         "Play the soundtrack of the game Orvane from GAME_FOLDER, the game's folder (the one\n"
         "that holds Music). Without GAME_FOLDER, the program's own folder is the game folder\n"
         "when it holds Music, and the current folder otherwise.\n"
         "\n"
         "      --help       display this help and exit\n"
         "      --version    output version information and exit\n"
         "\n"
         "Exit status is 0 when the player closes, 2 when the command line is not understood.\n";
}

std::string VersionText() {
  // ORVANE_VERSION has to be a macro for a string literal, as it is joined to its neighbours by
  // literal concatenation.
  return std::string(kExecutableName) + " (" + kProgramName + ") " ORVANE_VERSION "\n";
}

// An argument as it may stand in a one-line message: control characters become '?'.
std::string Quoted(const std::wstring& argument) {
  std::wstring quoted;
  for (wchar_t c : argument) quoted += c < 0x20 || c == 0x7f ? L'?' : c;
  std::string shown = "'";  // appended piece by piece: GCC 12 misreads a + b + c here
  shown += NameFromWide(quoted);
  shown += '\'';
  return shown;
}

StartArguments Refuse(const std::string& message) {
  return {StartArguments::Action::kRefuse, L"",
          std::string(kExecutableName) + ": " + message + "\n", kBadArgument};
}

// The system's words for an error code, without the line end it gives them.
std::string SystemText(DWORD error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, hence the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 in the
  // message alone, as no values are supplied for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
  LocalFree(text);
  // The full stop goes along with the line end, because the words end up inside a longer message.
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                            words.back() == L'.' || words.back() == L' '))
    words.pop_back();
  return NameFromWide(words);
}

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return L"";
    // On success the length leaves out the closing NUL, but for a buffer too small it is the room
    // needed with the NUL. A path of 300 characters first gives 301, the buffer grows to that, and
    // the second call gives 300.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

StartArguments GameFolderOf(const std::wstring& argument) {
  // Built before the system calls below, so that forming it cannot disturb the error code read
  // after one of them fails.
  const std::string cannotOpen = "cannot open game folder " + Quoted(argument) + ": ";
  // An empty name would otherwise stand for the current folder itself.
  if (argument.empty()) return Refuse(cannotOpen + SystemText(ERROR_PATH_NOT_FOUND));
  const std::wstring full = FullPath(argument);
  if (full.empty()) return Refuse(cannotOpen + SystemText(GetLastError()));
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Refuse(cannotOpen + SystemText(GetLastError()));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return Refuse(Quoted(argument) + " is not a folder");
  return {StartArguments::Action::kStart, full, "", 0};
}

// An exception from the search counts as "no Music here", so a program folder that cannot be read
// leads to the current folder instead of ending the start.
bool HoldsMusic(const std::wstring& folder) {
  try {
    return !GameFolder(fs::PathFromSystem(folder)).MusicFolder().empty();
  } catch (...) {
    return false;
  }
}

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    // A full buffer means a truncated path, so only a length below the size is accepted.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : path.substr(0, slash);
}

std::wstring CurrentFolder() {
  // Asked with no buffer, the call returns the room needed including the NUL; the second call
  // returns the length without it, which trims the string.
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(length, L'\0');
  folder.resize(GetCurrentDirectoryW(length, folder.data()));
  return folder;
}

// Where the text goes: the standard handle the program was given (a pipe, a file), else the
// console of the program that started it; none for a start from the desktop.
HANDLE Output(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return handle;
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
    return nullptr;  // (access denied: attached already)
  // CONOUT$ names the attached console's screen directly, so this works although the process has
  // no usable standard handle.
  handle = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool Write(HANDLE handle, const std::string& text) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console, which gets wide text with each '\n' made "\r\n". A
  // pipe or a file gets the UTF-8 bytes unchanged, and there a partial write counts as a failure.
  if (GetConsoleMode(handle, &mode)) {
    std::wstring wide = wide_text::WideFromName(text);
    std::wstring lines;
    for (wchar_t c : wide) lines += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
    DWORD written = 0;
    return WriteConsoleW(handle, lines.c_str(), static_cast<DWORD>(lines.size()), &written,
                         nullptr) != 0;
  }
  DWORD written = 0;
  return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

}  // namespace

StartArguments ReadStartArguments(const std::vector<std::wstring>& args,
                                  const std::wstring& programFolder,
                                  const std::wstring& currentFolder) {
  std::vector<std::wstring> folders;
  bool optionsEnded = false;
  const std::string tryHelp = std::string(" (try '") + kExecutableName + " --help')";
  for (const std::wstring& arg : args) {
    // The test for an empty argument comes before front(), which needs a character. An empty
    // argument, a lone "-" and whatever follows "--" count as folder names, so "-- -music" names
    // the folder "-music".
    if (optionsEnded || arg.empty() || arg == L"-" || arg.front() != L'-') {
      folders.push_back(arg);
    } else if (arg == L"--") {
      optionsEnded = true;
    } else if (arg == L"--help") {
      return {StartArguments::Action::kPrint, L"", HelpText(), 0};
    } else if (arg == L"--version") {
      return {StartArguments::Action::kPrint, L"", VersionText(), 0};
    } else {
      return Refuse("unrecognized option " + Quoted(arg) + tryHelp);
    }
  }
  // Counted only after the loop, so "a b --help" still prints the help.
  if (folders.size() > 1)
    return Refuse("one game folder at most, not " + Quoted(folders[0]) + " and " +
                  Quoted(folders[1]) + (folders.size() > 2 ? " and more" : ""));
  if (!folders.empty()) return GameFolderOf(folders[0]);
  // Only the program's folder is tested for Music; the current folder is taken untested, and the
  // player starts there even without any.
  const std::wstring folder =
      !programFolder.empty() && HoldsMusic(programFolder) ? programFolder : currentFolder;
  return {StartArguments::Action::kStart, folder, "", 0};
}

StartArguments ReadStartArguments() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args;
  // Starts at 1 to leave out the program's name. If the split failed, argv is null and the program
  // starts as if without arguments.
  for (int i = 1; argv != nullptr && i < count; ++i) args.emplace_back(argv[i]);
  LocalFree(argv);
  return ReadStartArguments(args, ProgramFolder(), CurrentFolder());
}

int PrintStartText(const StartArguments& parsed) {
  const bool refused = parsed.action == StartArguments::Action::kRefuse;
  HANDLE output = Output(refused ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (output == nullptr) {
    MessageBoxW(nullptr, wide_text::WideFromName(parsed.text).c_str(),
                wide_text::WideFromName(kProgramName).c_str(),
                MB_OK | (refused ? MB_ICONERROR : MB_ICONINFORMATION));
    return parsed.exitCode;
  }
  // Help or version text that could not be written ends with 1, so a script notices. A refusal
  // keeps its own status, which already tells of a failure.
  if (!Write(output, parsed.text) && !refused) return 1;
  return parsed.exitCode;
}

}  // namespace orvane::win32
