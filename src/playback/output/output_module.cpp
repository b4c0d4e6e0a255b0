#include "playback/output/output_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <iterator>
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

}  // namespace

std::string ModuleFolder() {
  const std::string program = ProgramFolder();
  const std::string buildTree = ORVANE_BUILD_TREE;
  if (program == buildTree || program.rfind(buildTree + "/", 0) == 0)
    return ORVANE_BUILD_MODULE_DIR;
  return program + "/" + ORVANE_MODULES_FROM_BIN;
}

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
