#pragma once
// The program's own modules (the sound-system backends, the export's codecs). Each is a shared
// library with one C entry point that returns a description of it, whose first member is the
// version of the interface the module was built against: a C++ interface crosses the module's
// boundary, so a module of another version is refused as it loads, before anything of it is
// called. A module is loaded once and never unloaded: threads of its libraries may outlive any
// one use of it.

#include <cstdint>
#include <string>

namespace orvane {

// The version every module description begins with.
struct ModuleHeader {
  std::uint32_t abiVersion;
};

struct ModuleSpec {
  const char* file;        // the module's file name, "liborvane-output-pulse.so"
  const char* entryPoint;  // its C function, which returns its description
  std::uint32_t abiVersion;
  const char* kind;  // what it is, for a refusal: "an output module"
  bool lazyBinding;  // bind its symbols as they are used, not all at once
};

// Loads the module at `path` and returns its description, checked for `spec`'s version;
// nullptr with `why` set when it cannot be loaded, is not of `spec`'s kind or of another
// version.
const ModuleHeader* LoadModuleAt(const std::string& path, const ModuleSpec& spec, std::string& why);

// The module of `spec` from the first module folder (module_folder.h) that holds one of its
// version. nullptr when none does, with `why` in one sentence: that no folder holds the file, or
// why the one found was refused.
const ModuleHeader* LoadModule(const ModuleSpec& spec, std::string& why);

}  // namespace orvane
