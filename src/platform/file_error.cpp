#include "platform/file_error.h"

#include <cerrno>

namespace orvane {

std::string FileErrorText(int code) {
  switch (code) {
    case file_code::kFileNotFound:
      return "File not found";
    case file_code::kInvalidFilename:
      return "Invalid filename";
    case file_code::kTooManyOpenFiles:
      return "Too many open files";
    case file_code::kAccessDenied:
      return "File access denied";
    case file_code::kReadBeyondEnd:
      return "Read beyond end of file";
    case file_code::kDiskFull:
      return "Disk full";
    case file_code::kInvalidNumericInput:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
}

namespace {

bool IsCodeWithText(int code) {
  switch (code) {
    case file_code::kFileNotFound:
    case file_code::kInvalidFilename:
    case file_code::kTooManyOpenFiles:
    case file_code::kAccessDenied:
    case file_code::kReadBeyondEnd:
    case file_code::kDiskFull:
    case file_code::kInvalidNumericInput:
      return true;
    default:
      return false;
  }
}

// errno values keep their number, moved out of the way of the codes above.
constexpr int kCollidingErrnoOffset = 1000;

}  // namespace

int FileCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return file_code::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return file_code::kInvalidFilename;
    case EMFILE:
    case ENFILE:
      return file_code::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return file_code::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return file_code::kDiskFull;
    default:
      return IsCodeWithText(err) ? err + kCollidingErrnoOffset : err;
  }
}

FileError::FileError(int code) : std::runtime_error(FileErrorText(code)), code_(code) {}

void ThrowErrno(int err) {
  throw FileError(FileCodeFromErrno(err));
}

}  // namespace orvane
