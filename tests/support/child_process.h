#pragma once
// A program run by a test as a child process: started with posix_spawnp (which, unlike a fork
// of a multi-threaded test, ThreadSanitizer supports), its standard output and error caught in
// files of its own, and stopped by its PID at the end.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvane::test {

class ChildProcess {
 public:
  // Starts `program` (looked up in PATH) with `arguments`, in `folder` when one is given, with
  // this process's environment.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& folder = "");
  // Stops it (SIGTERM, then SIGKILL when it does not end within five seconds).
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Looks without waiting; once it has ended, its exit status is kept.
  bool Running();
  // The exit code once it has ended by itself; nothing while it runs or when a signal ended it.
  std::optional<int> ExitCode();
  void Stop();

  // What it has written so far.
  std::string Output() const;
  std::string Errors() const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace orvane::test
