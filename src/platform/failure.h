#pragma once
// What went wrong, as a value, until it reaches the person: the track it concerns, a code, and
// the system's own words where it gave any. Every verb of the player returns failures as these;
// only the window turns them into text.

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/file_error.h"

namespace orvane {

namespace failure_code {
// Besides the file codes of file_error.h: a track too large to hold in memory.
inline constexpr int kOutOfMemory = 203;
// The sound device could not be opened; `reason` says why.
inline constexpr int kNoSoundDevice = 2000;
// The open sound device went away and could not be opened again; `reason` says why.
inline constexpr int kSoundDeviceLost = 2001;
}  // namespace failure_code

struct Failure {
  std::string name;    // the track concerned, as bytes; empty when it concerns no track
  int code = 0;        // a file code, or one of failure_code
  std::string reason;  // the system's own words, when it gave any

  bool operator==(const Failure&) const = default;
};

// Runs `operation`; a file error or a lack of memory that ends it comes back as the failure
// for `name`.
template <typename Operation>
std::optional<Failure> Attempt(const std::string& name, Operation&& operation) {
  try {
    std::forward<Operation>(operation)();
    return std::nullopt;
  } catch (const FileError& error) {
    return Failure{name, error.code(), {}};
  } catch (const std::bad_alloc&) {
    return Failure{name, failure_code::kOutOfMemory, {}};
  } catch (const std::length_error&) {
    return Failure{name, failure_code::kOutOfMemory, {}};
  }
}

}  // namespace orvane
