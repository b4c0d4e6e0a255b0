// What the tests read back of folders and files, the same on every system: paths cross to
// std::filesystem through PathOf and PathText.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/temp_dir.h"

namespace orvane::test {

namespace stdfs = std::filesystem;

std::string Bytes(std::size_t bytes) {
  return std::string(bytes, '\0');
}

// A folder that does not exist gives an empty list here, while EntriesOf throws for one. Names are
// relative to `folder`, and directories themselves are left out.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  const stdfs::path root = PathOf(folder);
  if (!stdfs::exists(root)) return files;
  for (const auto& entry : stdfs::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.push_back(PathText(stdfs::relative(entry.path(), root)));
  // Directory iteration comes in no set order, so sorting is what lets a test compare the result
  // with a fixed list.
  std::sort(files.begin(), files.end());
  return files;
}

// Looks one level deep only and, unlike FilesBelow, lists subfolders too.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(PathOf(folder)))
    names.push_back(PathText(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadBinaryFile(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  // Throwing here keeps a missing file from passing as an empty one.
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace orvane::test
