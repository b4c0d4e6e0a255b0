/*
 * Runs a check in a forked child and hands its result back through the exit status, optionally
 * after giving up root.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace orvane::test {

namespace {
constexpr uid_t kNobody = 65534;
}

int RunInChild(const std::function<int()>& check) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    int result = 255;
    try {
      result = check();
    } catch (...) {
      result = 253;
    }
    // Ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent. Only the low eight bits survive: 256 arrives as 0.
    _exit(result);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int RunUnprivileged(const std::function<int()>& check) {
  return RunInChild([&check] {
    // Drop root's supplementary groups too, or group-root permissions would still apply.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      return 254;
    return check();
  });
}

void OpenPathToOthers(const std::string& path) {
  for (std::filesystem::path at = path; at.has_relative_path(); at = at.parent_path()) {
    struct stat info;
    // Others need read and execute: 0700 becomes 0705, and the remaining mode bits stay.
    if (stat(at.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0005) != 0005)
      chmod(at.c_str(), (info.st_mode & 07777) | 0005);
  }
}

}  // namespace orvane::test
