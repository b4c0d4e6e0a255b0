#pragma once
// The long list the list benchmarks load: names of tracks that do not exist (as a list from
// another machine would), every line of one length.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace orvane::bench {

// 780,702 names in 199 MB: the list a hostile run loaded through the window.
inline constexpr std::uint64_t kLongListNames = 780'702;
inline constexpr std::uint64_t kLongListBytes = 199'000'000;

// Writes `names` lines of equal length, `bytes` in all, in pieces so that making it costs no
// memory.
inline void WriteList(const std::string& path, std::uint64_t names, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  const std::uint64_t lineBytes = bytes / names;  // "\r\n" included
  char number[24];
  for (std::uint64_t i = 0; i < names; ++i) {
    std::string line = "abc_";
    std::snprintf(number, sizeof number, "%09llu", static_cast<unsigned long long>(i));
    line += number;
    line.append(lineBytes - 2 - line.size(), 'x');
    line += "\r\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace orvane::bench
