#include "platform/real_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/file_error.h"

namespace orvane::fs {

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) ThrowErrno(errno);
  return real.get();
}

std::size_t LongestNameBytes() {
  return NAME_MAX;
}

}  // namespace orvane::fs
