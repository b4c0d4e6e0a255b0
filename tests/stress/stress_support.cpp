/*
 * Helpers for stress tests: one part runs a piece of work in a forked child and brings its text
 * and exit code back through a pipe, another plays a list of tracks into a file for checking. The
 * child can first give up root or have its address space capped, so failures caused by permissions
 * or memory can be provoked without touching the test process. Playback goes through SDL's disk
 * driver, chosen by environment variables that must be set before the device is opened.
 */
#include "stress_support.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <thread>

#include "platform/file_error.h"
#include "playback/player.h"
#include "support/identified_tracks.h"
#include "window/error_display.h"

namespace orvane::test {

namespace {

constexpr uid_t kNobody = 65534;

// The first number in statm is the total virtual size in pages, so 5,000 pages of 4,096 bytes give
// 20,480,000. RLIMIT_AS limits this same measure.
std::uint64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// A pipe may take only part of the text: if 4,096 of 10,000 bytes go out, the next round offers
// the remaining 5,904.
void WriteAll(int fd, const std::string& text) {
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(fd, at, left);
    if (written <= 0) return;
    at += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

// An empty result means nothing was thrown; exceptions other than these two pass on to the caller.
std::string MessageOf(const std::function<void()>& operation) {
  try {
    operation();
    return "";
  } catch (const FileError& error) {
    return WithFullStop(FileErrorText(error.code()));
  } catch (const std::bad_alloc&) {
    return WithFullStop(kOutOfMemoryText);
  }
}

bool SanitizerBuild() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

std::string ChildResult::Describe() const {
  if (!exited) return "the child did not end normally (crashed or could not start)";
  return "the child ended with code " + std::to_string(exitCode) + ": " + output;
}

// Exit code 0 means the body returned, 1 that it threw, 2 that the child's setup failed.
ChildResult RunInChild(const std::function<std::string()>& body, ChildOptions options) {
  ChildResult result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return result;
  const pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return result;
  }
  if (child == 0) {
    close(pipeFds[0]);
    // Groups go first and the user last, since after setuid the process may no longer change its
    // groups.
    if (options.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      WriteAll(pipeFds[1], "cannot give up root");
      _exit(2);
    }
    if (options.addressSpaceHeadroom > 0) {
      const rlim_t limit = MappedBytes() + options.addressSpaceHeadroom;
      const rlimit lowered{limit, limit};
      if (setrlimit(RLIMIT_AS, &lowered) != 0) {
        WriteAll(pipeFds[1], "cannot lower the address space limit");
        _exit(2);
      }
    }
    std::string output;
    int code = 0;
    try {
      output = body();
    } catch (const std::exception& e) {
      output = std::string("exception: ") + e.what();
      code = 1;
    } catch (...) {
      output = "exception of an unknown type";
      code = 1;
    }
    WriteAll(pipeFds[1], output);
    close(pipeFds[1]);
    // _exit skips exit handlers and stdio flushing, which would otherwise repeat the parent's
    // buffered output.
    _exit(code);
  }
  // While the parent holds a write end open, read would never report the end of the output.
  close(pipeFds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeFds[0]);
  int status = 0;
  // Waiting comes after draining the pipe, because a child blocked on a full pipe could not exit.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exited = WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  return result;
}

void UseDiskAudio(const std::string& outputFile, int delayMs) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", outputFile.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
}

PlayThrough PlayWholeList(const GameFolder& game, const std::vector<TrackName>& names,
                          const std::string& outputFile) {
  PlayThrough result;
  // Ticks come every millisecond or two here; 5 ms per device buffer keeps every track of a
  // tenth of a second or more queued well before the one ahead of it ends.
  UseDiskAudio(outputFile, 5);
  Player player(game, "orvane tests");
  if (const std::optional<Failure> failure = player.OpenDevice()) {
    result.deviceError = failure->reason.empty() ? "unknown" : failure->reason;
    return result;
  }
  player.AddNames(names);
  if (const std::optional<Failure> failure = player.Play()) {
    result.deviceError = failure->reason.empty() ? "unknown" : failure->reason;
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // Skipped tracks gather across ticks, so one bad track doesn't end the run.
    std::vector<Failure> skipped = player.Tick().skipped;
    result.failures.insert(result.failures.end(), skipped.begin(), skipped.end());
    if (player.PlayedOut()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  player.Shutdown();
  result.output = ReadBinaryFile(outputFile);
  return result;
}

}  // namespace orvane::test
