#pragma once
// The one error type of every file operation. It carries the system's error code (the numbers
// the error display knows: 2 file not found, 3 invalid filename, 4 too many open files, 5 access
// denied, 100 read beyond end of file, 101 disk full) and turns into the user's message only
// at the window's error guard.

#include <stdexcept>
#include <string>

namespace orvane {

namespace file_code {
inline constexpr int kFileNotFound = 2;
inline constexpr int kInvalidFilename = 3;  // also: a folder on the path is missing
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kReadBeyondEnd = 100;  // a read returned fewer bytes than asked
inline constexpr int kDiskFull = 101;
inline constexpr int kInvalidNumericInput = 106;
// Codes of our own, past every errno value (shifted or not): what the system's codes would
// misname.
inline constexpr int kNotAFile = 2000;        // a FIFO, a device or a socket where a file belongs
inline constexpr int kFolderNotFound = 2001;  // the Music folder gone, or a list's folder missing
}  // namespace file_code

// The text shown for a code: "File not found", ..., "Not a regular file", "Folder not found",
// or "I/O error <code>" for any other code.
std::string FileErrorText(int code);

// A number of the system's that has no entry of its own: kept, except where it would collide
// with a code above, where it is shifted by 1000.
int FileCodeOfOtherNumber(int number);

// Maps an errno value to the system's code. errno values without an entry of their own keep
// their number, except those that would collide with a code above (EIO is 5, the same number
// as access denied): those are shifted by 1000, and read as the system names them (EIO
// "Input/output error"), not by a number no one could look up.
int FileCodeFromErrno(int err);

class FileError : public std::runtime_error {
 public:
  explicit FileError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

// Throws FileError(FileCodeFromErrno(err)).
[[noreturn]] void ThrowErrno(int err);

}  // namespace orvane
