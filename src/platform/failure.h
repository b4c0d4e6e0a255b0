#pragma once
// What went wrong, as a value, until it reaches the person: the track it concerns, the kind of
// failure with the system's code, and the system's own words where it gave any. Every verb of the
// player returns failures as these; only the window turns them into text.

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/file_error.h"

namespace orvane {

// What went wrong, by kind; `code` is the system's own number within it.
enum class FailureKind : std::uint8_t {
  kFile,         // a file operation; the code is the file code (file_error.h)
  kOutOfMemory,  // a track too large to hold in memory; no code
  kDevice,       // the sound device; the code is playback's DeviceFailure
                 // (playback/output/device_failure.h)
  kExport,       // an export's own refusal; the code is the export's (export/exporter.h)
  kUnsavable,    // a list entry a play-list file cannot keep; the code is its number, from 1
  kKeptCopy,     // a save cut short whose file could not be given its former contents back:
                 // the name is the file's path, the reason where the copy of them is
};

struct Failure {
  std::string name;  // the track concerned, as bytes; empty when it concerns no track
  FailureKind kind = FailureKind::kFile;
  int code = 0;
  std::string reason;  // the system's own words, when it gave any

  bool operator==(const Failure&) const = default;
};

inline Failure FileFailure(std::string name, int code) {
  return {std::move(name), FailureKind::kFile, code, {}};
}

inline Failure OutOfMemory(std::string name) {
  return {std::move(name), FailureKind::kOutOfMemory, 0, {}};
}

// Runs `operation`; a file error or a lack of memory that ends it comes back as the failure
// for `name`.
template <typename Operation>
std::optional<Failure> Attempt(const std::string& name, Operation&& operation) {
  try {
    std::forward<Operation>(operation)();
    return std::nullopt;
  } catch (const FileError& error) {
    return FileFailure(name, error.code());
  } catch (const std::bad_alloc&) {
    return OutOfMemory(name);
  } catch (const std::length_error&) {
    return OutOfMemory(name);
  }
}

}  // namespace orvane
