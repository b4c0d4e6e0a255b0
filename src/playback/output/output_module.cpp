#include "playback/output/output_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace orvane {

namespace {

struct Loaded {
  MakeOutputFunction make = nullptr;
  std::string why;  // why it could not be loaded
};

// The folder of the running program, every link followed; "" when it cannot be told.
std::string ProgramFolder() {
  std::unique_ptr<char, decltype(&std::free)> real(realpath("/proc/self/exe", nullptr), &std::free);
  if (!real) return "";
  std::string path = real.get();
  return path.substr(0, path.rfind('/'));
}

std::string ModuleFolder() {
  const std::string program = ProgramFolder();
  const std::string buildTree = ORVANE_BUILD_TREE;
  if (program == buildTree || program.rfind(buildTree + "/", 0) == 0)
    return ORVANE_BUILD_MODULE_DIR;
  return program + "/" + ORVANE_MODULES_FROM_BIN;
}

Loaded Load(const char* name) {
  const std::string file = ModuleFolder() + "/" + name;
  // Never unloaded: an audio thread of the module may outlive any one backend's close.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    return {nullptr, "its module could not be loaded: " + (error ? std::string(error) : file)};
  }
  auto make = reinterpret_cast<MakeOutputFunction>(dlsym(handle, kOutputEntryPoint));
  if (make == nullptr) return {nullptr, file + " is not an output module"};
  return {make, {}};
}

}  // namespace

std::unique_ptr<OutputBackend> MakeOutput(OutputModule module, std::string& why) {
  static std::once_flag pulseOnce, sdlOnce;
  static Loaded pulse, sdl;
  const bool isPulse = module == OutputModule::kPulse;
  Loaded& loaded = isPulse ? pulse : sdl;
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
