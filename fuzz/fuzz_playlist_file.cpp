// Fuzzes the play-list reader with arbitrary file contents. Besides never crashing or hanging,
// what it reads must be names a play list can hold, and writing them out and reading that back
// must give the same names again (and the same file again).

#include <cstddef>
#include <cstdint>
#include <string>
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

  const std::string written = orvane::FormatPlaylist(names);
  FUZZ_CHECK(written.size() == nameBytes + 2 * names.size());
  const std::vector<orvane::TrackName> reread = orvane::ParsePlaylist(written);
  FUZZ_CHECK(reread == names);
  FUZZ_CHECK(orvane::FormatPlaylist(reread) == written);
  return 0;
}
