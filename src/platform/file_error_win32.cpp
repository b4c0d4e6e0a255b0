/*
 * Turns Win32 error numbers into the file codes that the errno mapping also yields, and throws
 * them as FileError.
 */
#include <windows.h>

#include "platform/file_error.h"
#include "platform/windows_error.h"

namespace orvane {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers leave out.
constexpr unsigned long kDiskQuotaExceeded = 1295;

}  // namespace

int FileCodeFromWindowsError(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return file_code::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return file_code::kInvalidFilename;
    case ERROR_TOO_MANY_OPEN_FILES:
      return file_code::kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
      return file_code::kAccessDenied;
    case ERROR_HANDLE_EOF:
      return file_code::kReadBeyondEnd;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return file_code::kDiskFull;
    default:
      // Win32 numbers that equal a file code but mean something else are moved aside here: 101 is
      // not a full disk in Win32, so it becomes 1101, while 32 matches no code and stays 32.
      return FileCodeOfOtherNumber(static_cast<int>(error));
  }
}

void ThrowWindowsError(unsigned long error) {
  throw FileError(FileCodeFromWindowsError(error));
}

// Call it straight after the call that failed: another API call in between, even a clean-up, may
// overwrite the thread's last error.
void ThrowLastWindowsError() {
  ThrowWindowsError(GetLastError());
}

}  // namespace orvane
