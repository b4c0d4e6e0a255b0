// The Windows save: a temporary file beside the target, flushed, then renamed over it; on any
// failure the former file is whole and nothing of ours is left beside it.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/atomic_write.h"
#include "platform/file_system.h"
#include "platform/wide_text.h"
#include "support/file_error_code.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::CodeOf;

constexpr char kFormer[] = "abc_01\r\nabc_02\r\n";
constexpr char kNew[] = "xyz_01\r\n";

// A handle on `path` as another program may hold it: reading and writing shared, but not
// deleting or renaming over it.
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path)
      : handle_(CreateFileW(wide_text::WideFromName(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)) {}
  ~HeldOpen() { CloseHandle(handle_); }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

class WindowsAtomicWrite : public testing::Test {
 protected:
  test::TempDir temp_;
};

TEST_F(WindowsAtomicWrite, WritesANewFileAndReplacesAnOldOneLeavingNothingBeside) {
  const std::string list = temp_.At("list.txt");
  fs::WriteFileAtomically(list, kFormer);
  EXPECT_EQ(fs::ReadWholeFile(list), kFormer);
  fs::WriteFileAtomically(list, kNew);
  EXPECT_EQ(fs::ReadWholeFile(list), kNew);
  fs::WriteFileAtomically(list, "");
  EXPECT_EQ(fs::ReadWholeFile(list), "");
  EXPECT_EQ(test::FilesBelow(temp_.path()), std::vector<std::string>{"list.txt"});
}

TEST_F(WindowsAtomicWrite, AcceptsBackslashesAndNamesInAnyScript) {
  const std::string list =
      temp_.At("\xd0\xbf\xd0\xbb\xd0\xb5\xd0\xb9\xd0\xbb\xd0\xb8\xd1\x81\xd1\x82.txt");
  std::string windowsPath = list;
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  fs::WriteFileAtomically(windowsPath, kNew);
  EXPECT_EQ(fs::ReadWholeFile(list), kNew);
  EXPECT_EQ(test::FilesBelow(temp_.path()).size(), 1u);
}

// The rename cannot take the target's place while another program holds it: an in-place write
// would have changed it, ours leaves it whole.
TEST_F(WindowsAtomicWrite, AFailedReplaceKeepsTheFormerFileWhole) {
  const std::string list = temp_.WriteFile("list.txt", kFormer);
  const HeldOpen other(list);
  ASSERT_TRUE(other.held());
  EXPECT_NE(CodeOf([&] { fs::WriteFileAtomically(list, kNew); }), 0);
  EXPECT_EQ(fs::ReadWholeFile(list), kFormer);
  EXPECT_EQ(test::FilesBelow(temp_.path()), std::vector<std::string>{"list.txt"});
}

// A save cut short leaves its temporary file; the next save of that list removes it once it is
// ten seconds old, and leaves alone a newer one (a save under way) and what is not ours.
TEST_F(WindowsAtomicWrite, RemovesTheLeftoversOfSavesCutShort) {
  const std::string list = temp_.WriteFile("list.txt", kFormer);
  const std::string old = temp_.WriteFile(".list.txt.abcdefgh.tmp", "cut short");
  ASSERT_TRUE(test::Age(old, 60));
  temp_.WriteFile(".list.txt.ijklmnop.tmp", "under way");
  const std::string foreign = temp_.WriteFile(".list.txt.abc12fgh.tmp", "not ours");
  const std::string other = temp_.WriteFile(".other.txt.abcdefgh.tmp", "another list's");
  ASSERT_TRUE(test::Age(foreign, 60));
  ASSERT_TRUE(test::Age(other, 60));
  fs::WriteFileAtomically(list, kNew);
  EXPECT_EQ(fs::ReadWholeFile(list), kNew);
  EXPECT_EQ(test::FilesBelow(temp_.path()),
            (std::vector<std::string>{".list.txt.abc12fgh.tmp", ".list.txt.ijklmnop.tmp",
                                      ".other.txt.abcdefgh.tmp", "list.txt"}));
}

struct RefusedCase {
  const char* name;
  int code;
};

class WindowsAtomicWriteRefused : public WindowsAtomicWrite,
                                  public testing::WithParamInterface<RefusedCase> {};

INSTANTIATE_TEST_SUITE_P(Targets, WindowsAtomicWriteRefused,
                         testing::Values(RefusedCase{"ReadOnlyFile", file_code::kAccessDenied},
                                         RefusedCase{"Folder", file_code::kAccessDenied},
                                         RefusedCase{"MissingFolder", file_code::kInvalidFilename}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(WindowsAtomicWriteRefused, FailsWithItsCodeAndChangesNothing) {
  const std::string name = GetParam().name;
  std::string target = temp_.At("list.txt");
  if (name == "ReadOnlyFile") {
    temp_.WriteFile("list.txt", kFormer);
    ASSERT_TRUE(
        SetFileAttributesW(wide_text::WideFromName(target).c_str(), FILE_ATTRIBUTE_READONLY));
  } else if (name == "Folder") {
    target = temp_.MakeFolder("list.txt");
  } else {
    target = temp_.At("missing/list.txt");
  }
  const std::vector<std::string> before = test::FilesBelow(temp_.path());
  EXPECT_EQ(CodeOf([&] { fs::WriteFileAtomically(target, kNew); }), GetParam().code);
  EXPECT_EQ(test::FilesBelow(temp_.path()), before);
  if (name == "ReadOnlyFile") {
    EXPECT_EQ(fs::ReadWholeFile(target), kFormer);
  }
}

}  // namespace
}  // namespace orvane
