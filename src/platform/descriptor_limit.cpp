#include "platform/descriptor_limit.h"

#include <sys/resource.h>

namespace orvane {

void RaiseDescriptorLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  // A limit that cannot be raised stays as it was; each action still fails with its own message.
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace orvane
