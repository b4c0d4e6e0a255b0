// The C library's errno values as file codes: those of Linux, and those of the C runtime that
// the Windows build's own calls into it report.
#include <cerrno>

#include "platform/file_error.h"

namespace orvane {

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
      return file_code::kDiskFull;
#ifdef EDQUOT  // Windows' C runtime has no disk quotas of its own
    case EDQUOT:
      return file_code::kDiskFull;
#endif
    default:
      return FileCodeOfOtherNumber(err);
  }
}

void ThrowErrno(int err) {
  throw FileError(FileCodeFromErrno(err));
}

}  // namespace orvane
