// Faults no file system makes on demand: a sync, a close or a rename that fails with an I/O
// error. This program is linked with fsync, close and rename wrapped (-Wl,--wrap), so a test can
// make the next such call of the save fail; unarmed, each wrapper is the call itself.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "playlist/playlist_file.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace {

enum class Call { kFsync, kClose, kRename };

// The call to fail next, and how many calls have been failed.
std::optional<Call> armed;
int failedCalls = 0;

bool FailsNow(Call call) {
  if (armed != call) return false;
  armed.reset();
  ++failedCalls;
  return true;
}

}  // namespace

extern "C" {
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char* from, const char* to);

int __wrap_fsync(int fd) {
  if (!FailsNow(Call::kFsync)) return __real_fsync(fd);
  errno = EIO;
  return -1;
}

// As the kernel does when write-back fails at close: the descriptor is gone all the same.
int __wrap_close(int fd) {
  if (!FailsNow(Call::kClose)) return __real_close(fd);
  __real_close(fd);
  errno = EIO;
  return -1;
}

int __wrap_rename(const char* from, const char* to) {
  if (!FailsNow(Call::kRename)) return __real_rename(from, to);
  errno = EIO;
  return -1;
}
}

namespace orvane {
namespace {

namespace stdfs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names = test::ReaddirNames(folder);
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t OpenDescriptors() {
  return test::ReaddirNames("/proc/self/fd").size();
}

struct FaultCase {
  const char* label;
  Call call;
  bool formerFile;  // a list is there already
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.label;
}

class SaveFaultTest : public testing::TestWithParam<FaultCase> {
 protected:
  void TearDown() override { armed.reset(); }
};

TEST_P(SaveFaultTest, FailsWithTheCodeKeepsTheFormerFileAndLeavesNothing) {
  const FaultCase& c = GetParam();
  test::TempDir temp;
  const std::string path = temp.At("list.txt");
  if (c.formerFile) temp.WriteFile("list.txt", "abc_01\r\n");
  const std::vector<std::string> before = FolderEntries(temp.path());
  const std::size_t descriptors = OpenDescriptors();

  failedCalls = 0;
  armed = c.call;
  int code = 0;
  try {
    WritePlaylistFile(path, {"abc_02", "abc_03"});
  } catch (const FileError& error) {
    code = error.code();
  }
  EXPECT_EQ(failedCalls, 1) << "the save never made that call";
  EXPECT_EQ(code, FileCodeFromErrno(EIO));
  EXPECT_EQ(FileErrorText(code), "I/O error 1005");
  EXPECT_EQ(FolderEntries(temp.path()), before);
  if (c.formerFile) {
    EXPECT_EQ(ReadFile(path), "abc_01\r\n");
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);

  // Nothing of the failed save is in the way of the next one.
  WritePlaylistFile(path, {"abc_02", "abc_03"});
  EXPECT_EQ(ReadFile(path), "abc_02\r\nabc_03\r\n");
  EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"list.txt"});
}

INSTANTIATE_TEST_SUITE_P(Calls, SaveFaultTest,
                         testing::Values(FaultCase{"SyncFailsOverAList", Call::kFsync, true},
                                         FaultCase{"SyncFailsForANewFile", Call::kFsync, false},
                                         FaultCase{"CloseFailsOverAList", Call::kClose, true},
                                         FaultCase{"CloseFailsForANewFile", Call::kClose, false},
                                         FaultCase{"RenameFailsOverAList", Call::kRename, true},
                                         FaultCase{"RenameFailsForANewFile", Call::kRename, false}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace orvane
