#pragma once
// The process's memory, as the memory benchmarks measure it.

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace orvane::bench {

// Resident now (/proc/self/statm).
inline double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The largest resident set so far (getrusage).
inline double PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;  // KiB on Linux
}

}  // namespace orvane::bench
