#pragma once
// Load list's reading, off the window's thread: a list of hundreds of thousands of names takes
// seconds to read and look up. A load that ends within a moment shows nothing; a longer one
// shows a progress box (with Cancel) while the window goes on drawing and ticking. Nothing of
// the engine is touched until the list read is whole. A file whose save in place was cut short
// is first given its former list back, on the same thread.

#include <optional>
#include <string>
#include <vector>

#include "library/game_folder.h"
#include "platform/failure.h"
#include "playlist/playlist_file.h"

class QWidget;

namespace orvane {

struct ListRead {
  std::optional<LoadedList> loaded;  // none when the file could not be read, or on Cancel
  std::optional<Failure> failure;    // why the file could not be read
  // A save of the file cut short earlier whose former list could not be put back before the
  // read: where it is kept.
  std::vector<Failure> kept;
};

ListRead ReadListShowingProgress(QWidget* parent, GameFolder game, const std::string& path);

}  // namespace orvane
