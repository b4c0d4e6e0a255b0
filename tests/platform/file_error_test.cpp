#include "platform/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace orvane {
namespace {

struct TextCase {
  int code;
  const char* text;
};

TEST(FileErrorText, EachCodeHasItsText) {
  const TextCase cases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {27, "I/O error 27"},
      {0, "I/O error 0"},
      {1, "I/O error 1"},
      {6, "I/O error 6"},
      {99, "I/O error 99"},
      {102, "I/O error 102"},
      // Codes of our own, for what the system's would misname.
      {2000, "Not a regular file"},
      {2001, "Folder not found"},
      // The system's codes moved out of the way: a disk's or a network's, by their own name.
      {1005, "Input/output error"},
      {1100, "Network is down"},
      {1101, "Network is unreachable"},
      {1003, "I/O error 1003"},
      {-1, "I/O error -1"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(FileErrorText(c.code), c.text) << "code " << c.code;
}

struct ErrnoCase {
  int err;
  int code;
};

TEST(FileCodeFromErrno, MapsTheSystemsErrors) {
  const ErrnoCase cases[] = {
      {ENOENT, 2},
      {ENOTDIR, 3},
      {ENAMETOOLONG, 3},
      {EMFILE, 4},
      {ENFILE, 4},
      {EACCES, 5},
      {EPERM, 5},
      {EROFS, 5},
      {EISDIR, 5},
      {ETXTBSY, 5},
      {ENOSPC, 101},
      {EDQUOT, 101},
      // Without an entry of their own: the errno number itself...
      {EFBIG, EFBIG},
      {ELOOP, ELOOP},
      {ENXIO, ENXIO},
      // ...unless it is the number of a code above, which would show the wrong text.
      {EIO, 1005},
      {ESRCH, 1003},
      {EINTR, 1004},
      {ENETDOWN, 1100},
      {ENETUNREACH, 1101},
      {EISCONN, 1106},
  };
  for (const ErrnoCase& c : cases) EXPECT_EQ(FileCodeFromErrno(c.err), c.code) << "errno " << c.err;
  EXPECT_EQ(FileErrorText(FileCodeFromErrno(EIO)), "Input/output error");
}

TEST(FileError, CarriesCodeAndText) {
  const FileError error(file_code::kFileNotFound);
  EXPECT_EQ(error.code(), 2);
  EXPECT_STREQ(error.what(), "File not found");
}

TEST(FileError, ThrowErrnoThrowsTheMappedCode) {
  try {
    ThrowErrno(ENOSPC);
    // The checks stand in the catch block alone, so without this line a ThrowErrno that simply
    // returned would let the test pass.
    FAIL() << "no exception";
  } catch (const FileError& error) {
    EXPECT_EQ(error.code(), file_code::kDiskFull);
    EXPECT_STREQ(error.what(), "Disk full");
  }
}

}  // namespace
}  // namespace orvane
