#pragma once
// How much memory the machine has.

#include <cstdint>

namespace orvane {

// The machine's physical memory in bytes; 0 when the system does not tell.
std::uint64_t PhysicalMemoryBytes();

}  // namespace orvane
