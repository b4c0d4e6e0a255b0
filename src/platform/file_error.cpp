#include "platform/file_error.h"

#include <cerrno>

namespace orvane {

namespace {

struct CodeText {
  int code;
  const char* text;
};

// The codes that have a text of their own; any other shows as "I/O error <code>".
constexpr CodeText kCodeTexts[] = {
    {file_code::kFileNotFound, "File not found"},
    {file_code::kInvalidFilename, "Invalid filename"},
    {file_code::kTooManyOpenFiles, "Too many open files"},
    {file_code::kAccessDenied, "File access denied"},
    {file_code::kReadBeyondEnd, "Read beyond end of file"},
    {file_code::kDiskFull, "Disk full"},
    {file_code::kInvalidNumericInput, "Invalid numeric input"},
    {file_code::kNotAFile, "Not a regular file"},
    {file_code::kFolderNotFound, "Folder not found"},
};

// The system's other numbers keep their value, moved out of the way of the codes above.
constexpr int kCollidingNumberOffset = 1000;

// The shifted errno values a disk or a network folder gives, by the system's own names.
constexpr CodeText kShiftedTexts[] = {
    {kCollidingNumberOffset + EIO, "Input/output error"},
    {kCollidingNumberOffset + ENETDOWN, "Network is down"},
    {kCollidingNumberOffset + ENETUNREACH, "Network is unreachable"},
};

const char* TextOf(int code) {
  for (const CodeText& entry : kCodeTexts)
    if (entry.code == code) return entry.text;
  return nullptr;
}

const char* ShiftedTextOf(int code) {
  for (const CodeText& entry : kShiftedTexts)
    if (entry.code == code) return entry.text;
  return nullptr;
}

}  // namespace

std::string FileErrorText(int code) {
  const char* text = TextOf(code);
  if (text == nullptr) text = ShiftedTextOf(code);
  return text != nullptr ? text : "I/O error " + std::to_string(code);
}

int FileCodeOfOtherNumber(int number) {
  return TextOf(number) != nullptr ? number + kCollidingNumberOffset : number;
}

FileError::FileError(int code) : std::runtime_error(FileErrorText(code)), code_(code) {}

}  // namespace orvane
