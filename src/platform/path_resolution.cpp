/*
 * Follows a relative path down from a base folder. The whole path is split and checked before any
 * folder is read, then each part is looked up in the folder reached so far.
 */
#include "platform/path_resolution.h"

#include "platform/file_error.h"
#include "platform/file_system.h"

namespace orvane::fs::resolution {

std::vector<std::string> SplitComponents(const std::string& relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    std::string part = relative.substr(start, slash == std::string::npos ? slash : slash - start);
    // An empty path, a leading or trailing '/' and a doubled one each give an empty part, refused
    // here.
    if (!IsPlainPart(part)) throw FileError(file_code::kInvalidFilename);
    parts.push_back(std::move(part));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

std::string Resolve(const std::string& base, const std::string& relative, bool lastIsFolder) {
  const std::vector<std::string> parts = SplitComponents(relative);
  std::string current = base;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // For "a/b" with `lastIsFolder` false, "a" must be a folder while "b" need not be.
    const std::optional<std::string> name = FindEntry(current, parts[i], !last || lastIsFolder);
    if (!name)
      throw FileError(last && !lastIsFolder ? file_code::kFileNotFound
                                            : file_code::kInvalidFilename);
    // Joins the folder's own spelling, not the caller's.
    current = Join(current, *name);
  }
  return current;
}

}  // namespace orvane::fs::resolution
