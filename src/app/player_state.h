#pragma once
// Every piece of mutable state the player has, owned in one place (main) for the whole run and
// lent to the window by reference. The window itself holds only its controls.

#include <utility>

#include "library/game_folder.h"
#include "playback/feeder.h"
#include "playback/wave_out.h"
#include "playlist/playlist.h"

namespace orvane {

struct PlayerState {
  explicit PlayerState(GameFolder folder) : game(std::move(folder)) {}

  GameFolder game;    // where the library and every track is looked up
  Playlist playlist;  // the listed names and their running byte total
  // Members are destroyed in reverse order: the device is closed before the slot buffers that
  // it may still be reading are released.
  FeederState feeder;
  WaveOut device;
};

}  // namespace orvane
