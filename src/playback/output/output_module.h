#pragma once
// The sound-system backends as modules, loaded the first time one is wanted and kept loaded
// for the rest of the run, from the program's module folders (platform/module_folder.h).

#include <memory>
#include <string>

#include "playback/output/output_backend.h"

namespace orvane {

enum class OutputModule {
  kPulse,  // libpulse, for a PulseAudio-compatible server
  kSdl,    // SDL2, for every sound system it has
};

// Every backend the player has, one row each: its kind, its module's file, and the label that
// goes before what it says when it cannot play.
struct OutputModuleRow {
  OutputModule kind;
  const char* file;
  const char* label;
};
inline constexpr OutputModuleRow kOutputModules[] = {
    {OutputModule::kPulse, "liborvane-output-pulse.so", "libpulse output"},
    {OutputModule::kSdl, "liborvane-output-sdl.so", "SDL output"},
};

// A fresh backend of `module`; nothing when the module could not be loaded, with `why` set.
std::unique_ptr<OutputBackend> MakeOutput(OutputModule module, std::string& why);

// Loads the module at `path` and checks that it is an output module of this interface's
// version: its maker, or none with `why` set. Never unloaded.
MakeOutputFunction LoadOutputModule(const std::string& path, std::string& why);

}  // namespace orvane
