#include "platform/descriptor_limit.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdlib>

namespace orvane {

void RaiseDescriptorLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  // A limit that cannot be raised stays as it was; each action still fails with its own message.
  setrlimit(RLIMIT_NOFILE, &limit);
}

bool DescriptorsFree(int count) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  // A new descriptor takes the lowest free number below the limit; the folder read here holds
  // one of them while it is read, which is given back before the caller goes on.
  DIR* open = opendir("/proc/self/fd");
  if (open == nullptr) return false;  // not even that one was free
  rlim_t used = 0;
  while (const dirent* entry = readdir(open)) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && number < limit.rlim_cur) ++used;
  }
  closedir(open);
  --used;  // the folder's own
  return limit.rlim_cur >= used && limit.rlim_cur - used >= static_cast<rlim_t>(count);
}

}  // namespace orvane
