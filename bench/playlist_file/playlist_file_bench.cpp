// Reading play-list files: the reader must stay linear in the file's size, whether the bytes
// come as one huge line, as many short ones, or padded with blanks and lone CRs.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "playlist/playlist_file.h"

namespace {

void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// What the reader is set against: the same bytes cut into lines at each LF and copied out, with
// no trimming or other rule; the least any line reader has to do.
std::vector<std::string> SplitAtLineFeeds(const std::string& contents) {
  std::vector<std::string> lines;
  const char* at = contents.data();
  const char* const end = at + contents.size();
  while (at < end) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    const char* line_end = found != nullptr ? static_cast<const char*>(found) : end;
    lines.emplace_back(at, line_end);
    at = line_end + 1;
  }
  return lines;
}

std::string ManyNames(std::int64_t count) {
  std::vector<orvane::TrackName> names;
  for (std::int64_t i = 0; i < count; ++i) names.push_back("abc_" + std::to_string(i % 100));
  return orvane::FormatPlaylist(names);
}

void BM_ParseOneLongLine(benchmark::State& state) {
  const std::string contents =
      "  " + std::string(static_cast<std::size_t>(state.range(0)), 'x') + " \t\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(orvane::ParsePlaylist(contents));
  SetBytes(state, contents.size());
}
BENCHMARK(BM_ParseOneLongLine)->RangeMultiplier(8)->Range(1 << 20, 64 << 20);

void BM_ParseLineFullOfLoneCrs(benchmark::State& state) {
  std::string contents;
  while (contents.size() < static_cast<std::size_t>(state.range(0))) contents += "ab\r";
  for (auto _ : state) benchmark::DoNotOptimize(orvane::ParsePlaylist(contents));
  SetBytes(state, contents.size());
}
BENCHMARK(BM_ParseLineFullOfLoneCrs)->RangeMultiplier(8)->Range(1 << 20, 64 << 20);

void BM_ParseBlankPaddedLine(benchmark::State& state) {
  // A line that is almost all blanks, on both sides of one name.
  const std::size_t half = static_cast<std::size_t>(state.range(0)) / 2;
  const std::string contents = std::string(half, ' ') + "abc_01" + std::string(half, '\t');
  for (auto _ : state) benchmark::DoNotOptimize(orvane::ParsePlaylist(contents));
  SetBytes(state, contents.size());
}
BENCHMARK(BM_ParseBlankPaddedLine)->RangeMultiplier(8)->Range(1 << 20, 64 << 20);

void BM_ParseManyNames(benchmark::State& state) {
  const std::string contents = ManyNames(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(orvane::ParsePlaylist(contents));
  SetBytes(state, contents.size());
}
BENCHMARK(BM_ParseManyNames)->RangeMultiplier(8)->Range(1 << 10, 1 << 20);

void BM_ParseManyLfOnlyLines(benchmark::State& state) {
  // No CR anywhere: looking for one must not run on past the end of each line.
  std::string contents;
  for (std::int64_t i = 0; i < state.range(0); ++i) contents += "abc_01\n";
  for (auto _ : state) benchmark::DoNotOptimize(orvane::ParsePlaylist(contents));
  SetBytes(state, contents.size());
}
BENCHMARK(BM_ParseManyLfOnlyLines)->RangeMultiplier(8)->Range(1 << 10, 1 << 20);

void BM_SplitManyNames(benchmark::State& state) {
  const std::string contents = ManyNames(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(SplitAtLineFeeds(contents));
  SetBytes(state, contents.size());
}
BENCHMARK(BM_SplitManyNames)->RangeMultiplier(8)->Range(1 << 10, 1 << 20);

void BM_SplitOneLongLine(benchmark::State& state) {
  const std::string contents =
      "  " + std::string(static_cast<std::size_t>(state.range(0)), 'x') + " \t\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(SplitAtLineFeeds(contents));
  SetBytes(state, contents.size());
}
BENCHMARK(BM_SplitOneLongLine)->RangeMultiplier(8)->Range(1 << 20, 64 << 20);

}  // namespace
