#include <dlfcn.h>

#include <cerrno>
#include <mutex>
#include <new>

#include "export/codecs.h"
#include "platform/file_error.h"
#include "platform/module_folder.h"

namespace orvane {

namespace {

constexpr char kModuleFile[] = "liborvane-export-codecs.so";

struct Loaded {
  Codecs* codecs = nullptr;
  std::string why;
};

Loaded Load() {
  const std::string file = ModuleFolder() + "/" + kModuleFile;
  // Never unloaded: the codecs' libraries keep state of their own for the rest of the run.
  // Bound lazily: of libsndfile's formats and the libraries behind them only a few are used.
  void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    return {nullptr, "the export's codec module could not be loaded: " +
                         (error ? std::string(error) : file)};
  }
  auto entry = reinterpret_cast<CodecsFunction>(dlsym(handle, kCodecsEntryPoint));
  if (entry == nullptr) return {nullptr, file + " is not the export's codec module"};
  return {entry(), {}};
}

}  // namespace

Codecs& LoadedCodecs() {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = Load(); });
  if (loaded.codecs == nullptr) throw EncoderError(loaded.why);
  return *loaded.codecs;
}

void ThrowIfFailed(const CodecStatus& status) {
  if (status.systemError == ENOMEM) throw std::bad_alloc();
  if (status.systemError != 0) ThrowErrno(status.systemError);
  if (!status.encoder.empty()) throw EncoderError(status.encoder);
}

}  // namespace orvane
