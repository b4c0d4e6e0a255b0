// Modules the output layer must refuse: one built against another version of the backend
// interface, and one that is no output module at all.
#include "playback/output/output_backend.h"

#if defined(ORVANE_FOREIGN_VERSION)
extern "C" ORVANE_OUTPUT_ENTRY const orvane::OutputModuleEntry* orvane_output_module() {
  // A maker that must never be called: the version is refused first.
  static constexpr orvane::OutputModuleEntry entry = {ORVANE_FOREIGN_VERSION, nullptr};
  return &entry;
}
#else
extern "C" ORVANE_OUTPUT_ENTRY int orvane_something_else() {
  return 0;
}
#endif
