#pragma once
// Where the program's own modules lie (the sound-system backends, the export's codecs). Only
// folders the build itself names are looked in, never a path that outside input names: a
// program of the build tree takes the build tree's; any other takes the installed folder beside
// it, and, for a copy of the program (into the game's folder, say), the folder of the build and
// the one of the installation it came from, while they are there.

#include <string>
#include <vector>

namespace orvane {

// The folders to look for a module in, the likeliest first.
std::vector<std::string> ModuleFolders();

}  // namespace orvane
