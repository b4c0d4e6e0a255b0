// The table of backends and the check of each module as it loads: the player's own modules load
// and make a backend; one of another interface version, or no output module at all, is refused
// with a reason that says so, and nothing of it is called.
#include "playback/output/output_module.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(OutputModuleTest, EveryBackendOfTheTableLoadsAndMakesABackend) {
  for (const OutputModuleRow& row : kOutputModules) {
    SCOPED_TRACE(row.label);
    std::string why;
    std::unique_ptr<OutputBackend> backend = MakeOutput(row.kind, why);
    EXPECT_TRUE(backend) << why;
    EXPECT_TRUE(why.empty());
  }
}

TEST(OutputModuleTest, AModuleOfAnotherVersionOrNoneIsRefused) {
  struct Case {
    const char* path;
    std::string reason;
  };
  const std::string older = ORVANE_OLDER_MODULE;
  const std::string newer = ORVANE_NEWER_MODULE;
  const std::string other = ORVANE_OTHER_MODULE;
  const std::string current = std::to_string(kOutputAbiVersion);
  const Case cases[] = {
      {ORVANE_OLDER_MODULE, older + " is an output module of version 1, not " + current},
      {ORVANE_NEWER_MODULE, newer + " is an output module of version " +
                                std::to_string(kOutputAbiVersion + 1) + ", not " + current},
      {ORVANE_OTHER_MODULE, other + " is not an output module"},
      {"/nonexistent/liborvane-output-none.so", "its module could not be loaded: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_EQ(LoadOutputModule(c.path, why), nullptr);
    EXPECT_EQ(why.substr(0, c.reason.size()), c.reason);
  }
}

}  // namespace
}  // namespace orvane
