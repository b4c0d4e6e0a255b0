#pragma once
// Windows' own error codes as file codes (file_error.h). The codes the error display knows are
// Windows' numbers to begin with (2 file not found, 3 path not found, 4 too many open files,
// 5 access denied); the others that mean the same are mapped onto them, and the rest keep their
// number, moved out of the way of the display's codes where they would collide with one.

namespace orvane {

int FileCodeFromWindowsError(unsigned long error);

// Throws FileError(FileCodeFromWindowsError(error)).
[[noreturn]] void ThrowWindowsError(unsigned long error);

// Throws the FileError of the calling thread's last error (GetLastError).
[[noreturn]] void ThrowLastWindowsError();

}  // namespace orvane
