// Fuzzes the play-list reader with arbitrary file contents. Besides never crashing or hanging,
// what it reads must be names a play list can hold, the same whether the contents come whole or
// in pieces (as a file is read), and writing them out and reading that back must give the same
// names again (and the same file again).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "playlist/playlist_file.h"

namespace {

bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string contents(reinterpret_cast<const char*>(data), size);
  const std::vector<orvane::TrackName> names = orvane::ParsePlaylist(contents);

  std::size_t nameBytes = 0;
  for (const orvane::TrackName& name : names) {
    FUZZ_CHECK(!name.empty());
    FUZZ_CHECK(!IsTrimmed(name.front()) && !IsTrimmed(name.back()));
    FUZZ_CHECK(name.find('\n') == std::string::npos);
    FUZZ_CHECK(name.find('\r') == std::string::npos);
    nameBytes += name.size();
  }
  FUZZ_CHECK(nameBytes <= size);

  // In pieces whose lengths the first byte picks, as a file read piece by piece gives them.
  const std::size_t pieceBytes = size == 0 ? 1 : data[0] % 17 + 1;
  std::vector<orvane::TrackName> fed;
  const auto take = [&fed](orvane::TrackName&& name) { fed.push_back(std::move(name)); };
  orvane::PlaylistParser parser;
  for (std::size_t at = 0; at < size; at += pieceBytes)
    parser.Feed(std::string_view(contents).substr(at, pieceBytes), take);
  parser.Finish(take);
  FUZZ_CHECK(fed == names);

  const std::string written = orvane::FormatPlaylist(names);
  FUZZ_CHECK(written.size() == nameBytes + 2 * names.size());
  const std::vector<orvane::TrackName> reread = orvane::ParsePlaylist(written);
  FUZZ_CHECK(reread == names);
  FUZZ_CHECK(orvane::FormatPlaylist(reread) == written);
  return 0;
}
