#pragma once
// Permission checks mean nothing to root, who may read anything. These run a check in a child
// process that has given up root (when the tests run as root), so "access denied" is real.

#include <functional>
#include <string>

namespace orvane::test {

// Runs `check` in a forked child and returns what it returned (0..255; 253 when it threw), or
// -1 when the child did not end normally. What the child changes (limits, signals, its
// identity) stays with it.
int RunInChild(const std::function<int()>& check);

// Runs `check` in a forked child without root's privileges and returns what it returned
// (0..255), or -1 when the child did not end normally.
int RunUnprivileged(const std::function<int()>& check);

// Makes `path` and every folder above it up to "/" traversable by others, so the unprivileged
// child can reach what the test put there.
void OpenPathToOthers(const std::string& path);

}  // namespace orvane::test
