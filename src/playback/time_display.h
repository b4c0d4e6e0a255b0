#pragma once
// The window's caption as the player's clock: time played and the list's total time.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// Whole seconds of h:mm:ss, hours unbounded and without leading zeros.
std::string FormatTime(std::uint64_t bytes);

// "<program>: <elapsed> (<total>)", both from byte counts at 88,200 bytes/s.
std::string FormatCaption(std::string_view program, std::uint64_t elapsedBytes,
                          std::uint64_t totalBytes);

}  // namespace orvane
