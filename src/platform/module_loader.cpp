/*
 * Tries a module's file in each of the module folders in turn and returns the first description
 * whose version matches the spec. One function walks the folders; the other opens a single path,
 * finds the entry point and checks the version, handing a refusal back as text so the search can
 * go on.
 */
#include "platform/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

#include "platform/module_folder.h"

namespace orvane {

const ModuleHeader* LoadModuleAt(const std::string& path, const ModuleSpec& spec,
                                 std::string& why) {
  // The handle is never closed, even on refusal, so a description pointing into the library stays
  // valid.
  void* handle = dlopen(path.c_str(), (spec.lazyBinding ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    why = "its module could not be loaded: " + (error ? std::string(error) : path);
    return nullptr;
  }
  using Entry = const ModuleHeader* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, spec.entryPoint));
  if (entry == nullptr) {
    why = path + " is not " + spec.kind;
    return nullptr;
  }
  const ModuleHeader* module = entry();
  // Null is tested first because abiVersion is read through the pointer.
  if (module == nullptr || module->abiVersion != spec.abiVersion) {
    why = path + " is " + spec.kind + " of version " +
          (module ? std::to_string(module->abiVersion) : std::string("none")) + ", not " +
          std::to_string(spec.abiVersion);
    return nullptr;
  }
  return module;
}

const ModuleHeader* LoadModule(const ModuleSpec& spec, std::string& why) {
  std::string refused;
  for (const std::string& folder : ModuleFolders()) {
    const std::string path = folder + "/" + spec.file;
    if (access(path.c_str(), F_OK) != 0) continue;
    std::string reason;
    if (const ModuleHeader* module = LoadModuleAt(path, spec, reason)) return module;
    if (refused.empty()) refused = reason;  // the likeliest folder's reason; the others may do
  }
  // Still empty here only if every folder lacked the file, since absent files are skipped without
  // a reason.
  why = !refused.empty() ? refused
                         : std::string(spec.file) +
                               " is neither beside the program nor where the program was built "
                               "or installed";
  return nullptr;
}

}  // namespace orvane
