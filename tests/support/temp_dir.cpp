/*
 * Makes a uniquely named temporary folder for a test on POSIX systems, writes files and folders
 * into it, and removes it all when the object is destroyed. The member functions build their paths
 * with At, and the free functions beside them convert paths, set file times back and resolve
 * links.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvane::test {

namespace stdfs = std::filesystem;

stdfs::path PathOf(const std::string& path) {
  return stdfs::path(path);
}

std::string PathText(const stdfs::path& path) {
  return path.string();
}

TempDir::TempDir() {
  std::string pattern = (stdfs::temp_directory_path() / "orvane-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable so they can go.
  for (auto it = stdfs::recursive_directory_iterator(
           path_, stdfs::directory_options::skip_permission_denied, ignored);
       it != stdfs::recursive_directory_iterator(); it.increment(ignored)) {
    // The rights are added while the iterator stands on the folder, before the increment enters
    // it. Links are passed over, as the change would reach their target, perhaps outside this
    // folder. Errors go to a code because a destructor must not throw.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      stdfs::permissions(it->path(), stdfs::perms::owner_all, stdfs::perm_options::add, ignored);
  }
  stdfs::remove_all(path_, ignored);
}

std::string TempDir::At(const std::string& relative) const {
  return path_ + "/" + relative;
}

std::string TempDir::MakeFolder(const std::string& relative) const {
  stdfs::create_directories(At(relative));
  return At(relative);
}

std::string TempDir::WriteFile(const std::string& relative, const std::string& contents) const {
  const stdfs::path target = At(relative);
  stdfs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
  return target.string();
}

bool Age(const std::string& path, int seconds) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  // The first entry is the access time, the second the modification time; both get the same value.
  times[1] = times[0];
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string RealPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result, which has to be freed here; freeing null
  // does nothing.
  char* real = realpath(path.c_str(), nullptr);
  const std::string result = real != nullptr ? real : "";
  free(real);
  return result;
}

}  // namespace orvane::test
