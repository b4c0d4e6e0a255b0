/*
 * Reads a file into a string allocated once at the file's reported size; a size beyond what a
 * string can hold fails as ENOMEM before allocating.
 */
#include <cerrno>

#include "platform/file_system.h"

namespace orvane::fs {

std::string ReadWholeFile(const std::string& path) {
  ReadOnlyFile file(path);
  const std::uint64_t size = file.Size();
  if (size > std::string().max_size()) ThrowErrno(ENOMEM);
  std::string contents(static_cast<std::size_t>(size), '\0');
  file.ReadExactly(contents.data(), size);
  return contents;
}

}  // namespace orvane::fs
