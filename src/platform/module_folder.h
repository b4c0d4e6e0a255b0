#pragma once
// Where the program's own modules lie (the sound-system backends, the export's codecs): the
// build tree's module folder for a program of the build tree, else the installed one beside
// the program; never a path that outside input names.

#include <string>

namespace orvane {

// The folder the program's modules are in.
std::string ModuleFolder();

}  // namespace orvane
