#pragma once
// What the stress suites share: the message a user is shown for a failure that ends an
// operation, a child process with fewer rights or less memory for the cases that need one, and
// a play-through of a list on SDL's disk driver.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/game_folder.h"
#include "library/track_names.h"
#include "platform/failure.h"

namespace orvane::test {

// The message the error display shows for what `operation` throws ("" when it throws nothing):
// the error's text with the display's full-stop rule, as the window's guard shows it.
std::string MessageOf(const std::function<void()>& operation);

// True in a build with AddressSanitizer or ThreadSanitizer, which reserve far more address
// space than any limit a memory test could set.
bool SanitizerBuild();

struct ChildOptions {
  bool unprivileged = false;               // give up root (uid and gid 65534, no groups)
  std::uint64_t addressSpaceHeadroom = 0;  // when set: RLIMIT_AS = what is mapped now + this
};

struct ChildResult {
  bool exited = false;  // false: killed by a signal (a crash) or could not start
  int exitCode = -1;
  std::string output;  // what the body returned
  std::string Describe() const;
};

// Runs `body` in a forked child under `options` and hands back the string it returned. An
// exception that ends the body is returned as "exception: <what>".
ChildResult RunInChild(const std::function<std::string()>& body, ChildOptions options);

// Points SDL's next audio open at the disk driver, writing to `outputFile`, `delayMs`
// milliseconds per 512-frame device buffer.
void UseDiskAudio(const std::string& outputFile, int delayMs);

struct PlayThrough {
  std::vector<Failure> failures;  // the entries skipped, in order
  std::string output;             // everything the device played
  std::string deviceError;        // set when the device would not open
};

// Lists `names` and plays them from the first entry to the end through the player's verbs, as
// Play and the ticks do, on the disk driver.
PlayThrough PlayWholeList(const GameFolder& game, const std::vector<TrackName>& names,
                          const std::string& outputFile);

}  // namespace orvane::test
