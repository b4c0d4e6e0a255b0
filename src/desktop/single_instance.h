#pragma once
// One player per game folder: a player takes a name of its game folder's own on the session
// bus, and a second start on the same folder asks the player holding that name to raise its
// window instead of opening another. A start on another folder, or one without a session bus,
// opens a player of its own.

#include <string>

#include <QString>

namespace orvane {

// "org.orvane_player.Player.Game.g<SHA-1 of the folder's path, in hex>": bus names allow only
// letters, digits and '_' in each element, so the path itself cannot stand there.
QString GameBusName(const std::string& gameFolder);

// Takes the game folder's name on the session bus. When another player holds it, that player is
// asked to raise its window, and true is returned: this start has nothing more to do. False when
// this process took the name, when there is no session bus, or when the holder does not answer.
bool RaiseRunningPlayer(const std::string& gameFolder);

// How many players on other game folders run on this session bus: each holds its folder's name
// there. 0 without a session bus, or when it does not answer.
int PlayersOnOtherGames(const std::string& gameFolder);

}  // namespace orvane
