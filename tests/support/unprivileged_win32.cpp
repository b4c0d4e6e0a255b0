#include "support/unprivileged.h"

#include <cstdio>

namespace orvane::test {

// Windows has neither fork nor root's way of reading everything: the checks that need a child
// of another identity are Linux's (the Windows suites leave them out), and one that comes here
// anyway fails with this line.
int RunInChild(const std::function<int()>&) {
  std::fprintf(stderr, "RunInChild: no forked child on Windows\n");
  return -1;
}

int RunUnprivileged(const std::function<int()>&) {
  std::fprintf(stderr, "RunUnprivileged: no unprivileged child on Windows\n");
  return -1;
}

void OpenPathToOthers(const std::string&) {}

}  // namespace orvane::test
