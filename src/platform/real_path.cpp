/*
 * Resolves paths with POSIX realpath; the throwing form wraps the optional one and takes its
 * reason from errno.
 */
#include "platform/real_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/file_error.h"

namespace orvane::fs {

std::optional<std::string> TryRealPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free.
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;  // nothing freed, so errno stands
  return std::string(real.get());
}

std::string RealPath(const std::string& path) {
  std::optional<std::string> real = TryRealPath(path);
  if (!real) ThrowErrno(errno);
  return std::move(*real);
}

std::size_t LongestNameBytes() {
  return NAME_MAX;
}

}  // namespace orvane::fs
