#pragma once
// The sound-system backends as modules, loaded the first time one is wanted and kept loaded
// for the rest of the run. They are found where the program's own files lie: the installed
// module folder beside an installed program, the build tree's for a program of the build tree;
// never through a path that outside input names.

#include <memory>
#include <string>

#include "playback/output/output_backend.h"

namespace orvane {

enum class OutputModule {
  kPulse,  // libpulse, for a PulseAudio-compatible server
  kSdl,    // SDL2, for every sound system it has
};

// A fresh backend of `module`; nothing when the module could not be loaded, with `why` set.
std::unique_ptr<OutputBackend> MakeOutput(OutputModule module, std::string& why);

}  // namespace orvane
