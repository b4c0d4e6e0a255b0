#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end.

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The absolute path of `relative` ('/'-separated) inside the folder.
  std::string At(const std::string& relative) const;

  // Creates a folder (and its parents) inside the folder; returns its absolute path.
  std::string MakeFolder(const std::string& relative) const;
  // Writes a file (creating its folders); returns its absolute path.
  std::string WriteFile(const std::string& relative, const std::string& contents) const;

 private:
  std::string path_;
};

// Sets the times of `path` (a link itself, not what it points to) `seconds` into the past;
// false when that failed.
bool Age(const std::string& path, int seconds);

// Every file below `folder`, as paths relative to it, sorted; none when it does not exist.
std::vector<std::string> FilesBelow(const std::string& folder);
// The names of the entries of `folder` itself (files, folders and links), sorted.
std::vector<std::string> EntriesOf(const std::string& folder);

// Reads a whole file as bytes (a list written, a recording); throws when it cannot be read.
std::string ReadBinaryFile(const std::string& path);

// The canonical path of `path` (every link followed), as the system gives it; "" when it has
// none.
std::string RealPath(const std::string& path);

// A path of ours (UTF-8, '/'-separated) as std::filesystem takes it, and back: on Windows the
// narrow form would be read in the ANSI code page.
std::filesystem::path PathOf(const std::string& path);
std::string PathText(const std::filesystem::path& path);

// A file of `bytes` bytes whose contents are irrelevant (zeros).
std::string Bytes(std::size_t bytes);

}  // namespace orvane::test
