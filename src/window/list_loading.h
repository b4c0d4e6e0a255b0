#pragma once
// Load list's reading, off the window's thread: a list of hundreds of thousands of names takes
// seconds to read and look up. A load that ends within a moment shows nothing; a longer one
// shows a progress box (with Cancel) while the window goes on drawing and ticking. Nothing of
// the engine is touched until the list read is whole.

#include <optional>
#include <string>

#include "library/game_folder.h"
#include "platform/failure.h"
#include "playlist/playlist_file.h"

class QWidget;

namespace orvane {

struct ListRead {
  std::optional<LoadedList> loaded;  // none when the file could not be read, or on Cancel
  std::optional<Failure> failure;    // why the file could not be read
};

ListRead ReadListShowingProgress(QWidget* parent, GameFolder game, const std::string& path);

}  // namespace orvane
