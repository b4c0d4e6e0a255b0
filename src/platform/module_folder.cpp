#include "platform/module_folder.h"

#include "platform/real_path.h"

namespace orvane {

namespace {

// The folder of the running program, every link followed; "" when it cannot be told.
std::string ProgramFolder() {
  const std::optional<std::string> path = fs::TryRealPath("/proc/self/exe");
  if (!path) return "";
  return path->substr(0, path->rfind('/'));
}

}  // namespace

std::vector<std::string> ModuleFolders() {
  const std::string program = ProgramFolder();
  const std::string buildTree = ORVANE_BUILD_TREE;
  // A program of the build tree never takes an installed module, which may be of other code.
  if (program == buildTree || program.rfind(buildTree + "/", 0) == 0)
    return {ORVANE_BUILD_MODULE_DIR};
  std::vector<std::string> folders;
  if (!program.empty()) folders.push_back(program + "/" + ORVANE_MODULES_FROM_BIN);
  folders.push_back(ORVANE_BUILD_MODULE_DIR);
  folders.push_back(ORVANE_INSTALLED_MODULE_DIR);
  return folders;
}

}  // namespace orvane
