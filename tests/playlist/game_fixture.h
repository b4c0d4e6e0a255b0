#pragma once
// A small game folder for the play-list tests: a Music folder whose track files have sizes
// chosen by the test, so that every total can be checked to the byte.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "library/game_folder.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace orvane::test {

class GameFixture {
 public:
  GameFixture() : game_(temp_.path()) { temp_.MakeFolder("Music"); }

  const GameFolder& game() const { return game_; }
  const TempDir& temp() const { return temp_; }

  // Writes Music/<folder>/<fileName> with `bytes` bytes; returns its path.
  std::string AddFile(const std::string& folder, const std::string& fileName,
                      std::size_t bytes) const {
    return temp_.WriteFile("Music/" + folder + "/" + fileName, Bytes(bytes));
  }

  // A file of `bytes` bytes that takes no room on disk, for totals beyond 4 GiB.
  std::string AddSparseFile(const std::string& folder, const std::string& fileName,
                            std::uint64_t bytes) const {
    const std::string path = AddFile(folder, fileName, 0);
    std::filesystem::resize_file(path, bytes);
    return path;
  }

  std::string AddFifo(const std::string& folder, const std::string& fileName) const {
    const std::string path = temp_.MakeFolder("Music/" + folder) + "/" + fileName;
    MakeFifo(path);
    return path;
  }

 private:
  TempDir temp_;
  GameFolder game_;
};

}  // namespace orvane::test
