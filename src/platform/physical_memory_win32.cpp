/*
 * Reads the total physical memory through GlobalMemoryStatusEx.
 */
#include "platform/physical_memory.h"

#include <windows.h>

namespace orvane {

std::uint64_t PhysicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  // The call fails unless the structure's size is set first.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

}  // namespace orvane
