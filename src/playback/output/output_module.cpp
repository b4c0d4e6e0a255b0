#include "playback/output/output_module.h"

#include <dlfcn.h>

#include <iterator>
#include <memory>
#include <mutex>

#include "platform/module_folder.h"

namespace orvane {

namespace {

struct Loaded {
  MakeOutputFunction make = nullptr;
  std::string why;  // why it could not be loaded
};

}  // namespace

MakeOutputFunction LoadOutputModule(const std::string& path, std::string& why) {
  // Never unloaded: an audio thread of the module may outlive any one backend's close.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    why = "its module could not be loaded: " + (error ? std::string(error) : path);
    return nullptr;
  }
  auto entry = reinterpret_cast<OutputEntryFunction>(dlsym(handle, kOutputEntryPoint));
  if (entry == nullptr) {
    why = path + " is not an output module";
    return nullptr;
  }
  const OutputModuleEntry* module = entry();
  if (module == nullptr || module->abiVersion != kOutputAbiVersion || module->make == nullptr) {
    why = path + " is an output module of version " +
          (module ? std::to_string(module->abiVersion) : std::string("none")) + ", not " +
          std::to_string(kOutputAbiVersion);
    return nullptr;
  }
  return module->make;
}

std::unique_ptr<OutputBackend> MakeOutput(OutputModule module, std::string& why) {
  // Each module is loaded once, the first time it is wanted, and what came of it is kept.
  static std::once_flag once[std::size(kOutputModules)];
  static Loaded loaded[std::size(kOutputModules)];
  std::size_t row = 0;
  while (kOutputModules[row].kind != module) ++row;
  std::call_once(once[row], [&] {
    loaded[row].make =
        LoadOutputModule(ModuleFolder() + "/" + kOutputModules[row].file, loaded[row].why);
  });
  if (loaded[row].make == nullptr) {
    why = std::string(kOutputModules[row].label) + ": " + loaded[row].why;
    return nullptr;
  }
  return std::unique_ptr<OutputBackend>(loaded[row].make());
}

}  // namespace orvane
