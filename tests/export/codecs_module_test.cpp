// The export's codec module is checked as it loads, as the output modules are: the program's own
// loads; one built against another version of the codec seam, or a module of another kind, is
// refused with a reason that says so, before anything of it is called.
#include <gtest/gtest.h>

#include <string>

#include "export/codecs.h"
#include "platform/module_loader.h"

namespace orvane {
namespace {

ModuleSpec CodecsSpec(std::uint32_t version) {
  return {"liborvane-export-codecs.so", kCodecsEntryPoint, version, "the export's codec module",
          true};
}

TEST(CodecsModuleTest, TheProgramsOwnModuleLoadsWithItsCodecs) {
  std::string why;
  const ModuleHeader* header =
      LoadModuleAt(ORVANE_CODECS_MODULE, CodecsSpec(kCodecsAbiVersion), why);
  ASSERT_NE(header, nullptr) << why;
  EXPECT_NE(reinterpret_cast<const CodecsModuleEntry*>(header)->codecs, nullptr);
  EXPECT_NO_THROW(LoadedCodecs());
}

TEST(CodecsModuleTest, AModuleOfAnotherVersionOrKindIsRefused) {
  const std::string codecs = ORVANE_CODECS_MODULE;
  const std::string output = ORVANE_OUTPUT_MODULE;
  const std::string current = std::to_string(kCodecsAbiVersion);
  const struct {
    std::string path;
    std::uint32_t expected;
    std::string reason;
  } cases[] = {
      // A program that expects the seam's next version meets today's module.
      {codecs, kCodecsAbiVersion + 1,
       codecs + " is the export's codec module of version " + current + ", not " +
           std::to_string(kCodecsAbiVersion + 1)},
      {output, kCodecsAbiVersion, output + " is not the export's codec module"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_EQ(LoadModuleAt(c.path, CodecsSpec(c.expected), why), nullptr);
    EXPECT_EQ(why, c.reason);
  }
}

TEST(CodecsModuleTest, AModuleInNoFolderIsNamedInOneSentence) {
  ModuleSpec spec = CodecsSpec(kCodecsAbiVersion);
  spec.file = "liborvane-export-none.so";
  std::string why;
  EXPECT_EQ(LoadModule(spec, why), nullptr);
  EXPECT_EQ(why,
            "liborvane-export-none.so is neither beside the program nor where the program was "
            "built or installed");
}

}  // namespace
}  // namespace orvane
