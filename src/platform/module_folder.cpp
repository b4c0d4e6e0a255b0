#include "platform/module_folder.h"

#include "platform/file_system.h"

namespace orvane {

namespace {

// The folder of the running program, every link followed; "" when it cannot be told.
std::string ProgramFolder() {
  const std::optional<std::string> path = fs::RealPath("/proc/self/exe");
  if (!path) return "";
  return path->substr(0, path->rfind('/'));
}

}  // namespace

std::string ModuleFolder() {
  const std::string program = ProgramFolder();
  const std::string buildTree = ORVANE_BUILD_TREE;
  if (program == buildTree || program.rfind(buildTree + "/", 0) == 0)
    return ORVANE_BUILD_MODULE_DIR;
  return program + "/" + ORVANE_MODULES_FROM_BIN;
}

}  // namespace orvane
