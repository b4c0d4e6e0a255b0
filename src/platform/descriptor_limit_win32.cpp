#include "platform/descriptor_limit.h"

#include <cstdio>

namespace orvane {

void RaiseDescriptorLimit() {
  // Windows' handles are bounded by memory alone; the C runtime's table of streams is the one
  // limit, and its largest is asked for (a limit that cannot be raised stays as it was).
  _setmaxstdio(8192);
}

bool DescriptorsFree(int) {
  return true;
}

}  // namespace orvane
