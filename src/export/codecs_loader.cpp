#include <cerrno>
#include <cstddef>
#include <mutex>
#include <new>

#include "export/codecs.h"
#include "platform/file_error.h"
#include "platform/module_loader.h"

namespace orvane {

namespace {

// A module's description begins with its version, as every module's does.
static_assert(offsetof(CodecsModuleEntry, abiVersion) == 0);

// Bound lazily: of libsndfile's formats and the libraries behind them only a few are used.
constexpr ModuleSpec kCodecsModule = {"liborvane-export-codecs.so", kCodecsEntryPoint,
                                      kCodecsAbiVersion, "the export's codec module", true};

struct Loaded {
  Codecs* codecs = nullptr;
  std::string why;
};

Loaded Load() {
  Loaded loaded;
  // Never unloaded: the codecs' libraries keep state of their own for the rest of the run.
  if (const ModuleHeader* header = LoadModule(kCodecsModule, loaded.why))
    loaded.codecs = reinterpret_cast<const CodecsModuleEntry*>(header)->codecs;
  if (loaded.codecs == nullptr && loaded.why.empty())
    loaded.why = "the export's codec module has no codecs";
  return loaded;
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
