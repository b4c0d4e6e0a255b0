#pragma once
// The code of the FileError an action throws, for tables of failing file operations.

#include <functional>

#include "platform/file_error.h"

namespace orvane::test {

// The code of the FileError that `action` throws, or 0 when it throws none.
inline int CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FileError& error) {
    return error.code();
  }
  return 0;
}

}  // namespace orvane::test
