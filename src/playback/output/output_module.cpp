#include "playback/output/output_module.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <mutex>

#include "platform/module_loader.h"

namespace orvane {

namespace {

struct Loaded {
  MakeOutputFunction make = nullptr;
  std::string why;  // why it could not be loaded
};

// A module's description begins with its version, as every module's does.
static_assert(offsetof(OutputModuleEntry, abiVersion) == 0);

ModuleSpec OutputModuleSpec(const char* file) {
  return {file, kOutputEntryPoint, kOutputAbiVersion, "an output module", false};
}

MakeOutputFunction Checked(const ModuleHeader* header, std::string& why) {
  if (header == nullptr) return nullptr;
  const auto* module = reinterpret_cast<const OutputModuleEntry*>(header);
  if (module->make == nullptr) why = "the output module makes no backend";
  return module->make;
}

}  // namespace

MakeOutputFunction LoadOutputModule(const std::string& path, std::string& why) {
  return Checked(LoadModuleAt(path, OutputModuleSpec(path.c_str()), why), why);
}

std::unique_ptr<OutputBackend> MakeOutput(OutputModule module, std::string& why) {
  // Each module is loaded once, the first time it is wanted, and what came of it is kept.
  static std::once_flag once[std::size(kOutputModules)];
  static Loaded loaded[std::size(kOutputModules)];
  std::size_t row = 0;
  while (kOutputModules[row].kind != module) ++row;
  std::call_once(once[row], [&] {
    const ModuleHeader* header =
        LoadModule(OutputModuleSpec(kOutputModules[row].file), loaded[row].why);
    loaded[row].make = Checked(header, loaded[row].why);
  });
  if (loaded[row].make == nullptr) {
    why = std::string(kOutputModules[row].label) + ": " + loaded[row].why;
    return nullptr;
  }
  return std::unique_ptr<OutputBackend>(loaded[row].make());
}

}  // namespace orvane
