/*
 * Loads a sound system's module the first time its backend is asked for, then makes a new backend
 * from it on each later call too. The outcome, entry point or reason, is kept per module, so a
 * failed load is reported again, not retried.
 */
#include "playback/output_module.h"

#include <dlfcn.h>

#include <mutex>

namespace orvane {

namespace {

struct Loaded {
  MakeOutputFunction make = nullptr;
  std::string why;  // why it could not be loaded
};

Loaded Load(const char* file) {
  // Never unloaded: an audio thread of the module may outlive any one backend's close.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Read once into a variable, since dlerror clears its message when read.
    const char* error = dlerror();
    return {nullptr, std::string("its module could not be loaded: ") + (error ? error : file)};
  }
  auto make = reinterpret_cast<MakeOutputFunction>(dlsym(handle, kOutputEntryPoint));
  if (make == nullptr) return {nullptr, std::string(file) + " is not an output module"};
  return {make, {}};
}

}  // namespace

std::unique_ptr<OutputBackend> MakeOutput(OutputModule module, std::string& why) {
  static std::once_flag pulseOnce, sdlOnce;
  static Loaded pulse, sdl;
  const bool isPulse = module == OutputModule::kPulse;
  Loaded& loaded = isPulse ? pulse : sdl;
  // Threads arriving during the first load wait here, so the result can be read below without a
  // lock.
  std::call_once(isPulse ? pulseOnce : sdlOnce, [&] {
    loaded = Load(isPulse ? "liborvane-output-pulse.so" : "liborvane-output-sdl.so");
  });
  if (loaded.make == nullptr) {
    why = (isPulse ? "libpulse output: " : "SDL output: ") + loaded.why;
    return nullptr;
  }
  return std::unique_ptr<OutputBackend>(loaded.make());
}

}  // namespace orvane
