// Faults no file system makes on demand: a sync, a close or a rename that fails with an I/O
// error; and moments no test can otherwise catch: which folder is synced after the rename, a
// file swapped in between two calls, a crash half way through a write. This program is linked
// with fsync, close, rename, flock and pwrite wrapped (-Wl,--wrap), so a test can make such a
// call of the save fail, see the calls made, or act at one; unarmed, each wrapper is the call
// itself.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/atomic_write.h"
#include "playlist/playlist_file.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

enum class Call { kFsync, kClose, kRename };

// The call to fail, after how many such calls that pass, how many times in a row; and how many
// calls have been failed.
std::optional<Call> armed;
int passFirst = 0;
int failTimes = 1;
int failedCalls = 0;

bool FailsNow(Call call) {
  if (armed != call) return false;
  if (passFirst > 0) {
    --passFirst;
    return false;
  }
  ++failedCalls;
  if (--failTimes <= 0) armed.reset();
  return true;
}

void Arm(Call call, int pass = 0, int times = 1) {
  armed = call;
  passFirst = pass;
  failTimes = times;
  failedCalls = 0;
}

// The renames and syncs made, in order: "rename", or "fsync" and the inode synced.
std::vector<std::pair<std::string, ino_t>> calls;
// Run once, just before the next flock.
std::function<void()> beforeFlock;
// A write to this inode stores half of what it was given, and the process dies there.
std::optional<ino_t> dieWritingTo;

}  // namespace

extern "C" {
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char* from, const char* to);
int __real_flock(int fd, int operation);
ssize_t __real_pwrite(int fd, const void* data, size_t count, off_t offset);

// As a crash (or a kill) in the middle of writing: half the bytes reach the file, then nothing.
ssize_t __wrap_pwrite(int fd, const void* data, size_t count, off_t offset) {
  struct stat info {};
  if (dieWritingTo && fstat(fd, &info) == 0 && info.st_ino == *dieWritingTo) {
    __real_pwrite(fd, data, count / 2, offset);
    _exit(9);
  }
  return __real_pwrite(fd, data, count, offset);
}

int __wrap_fsync(int fd) {
  struct stat info {};
  fstat(fd, &info);
  calls.emplace_back("fsync", info.st_ino);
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
  calls.emplace_back("rename", 0);
  if (!FailsNow(Call::kRename)) return __real_rename(from, to);
  errno = EIO;
  return -1;
}

int __wrap_flock(int fd, int operation) {
  if (beforeFlock) std::exchange(beforeFlock, nullptr)();
  return __real_flock(fd, operation);
}
}

namespace orvane {
namespace {

namespace stdfs = std::filesystem;

using test::EntriesOf;
using test::ReadBinaryFile;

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
  const test::TempDir state;
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  const std::string path = temp.At("list.txt");
  if (c.formerFile) temp.WriteFile("list.txt", "abc_01\r\n");
  const std::vector<std::string> before = EntriesOf(temp.path());
  const std::size_t descriptors = OpenDescriptors();

  Arm(c.call);
  int code = 0;
  try {
    WritePlaylistFile(path, {"abc_02", "abc_03"});
  } catch (const FileError& error) {
    code = error.code();
  }
  EXPECT_EQ(failedCalls, 1) << "the save never made that call";
  EXPECT_EQ(code, FileCodeFromErrno(EIO));
  EXPECT_EQ(FileErrorText(code), "Input/output error");
  EXPECT_EQ(EntriesOf(temp.path()), before);
  if (c.formerFile) {
    EXPECT_EQ(ReadBinaryFile(path), "abc_01\r\n");
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);

  // Nothing of the failed save is in the way of the next one.
  WritePlaylistFile(path, {"abc_02", "abc_03"});
  EXPECT_EQ(ReadBinaryFile(path), "abc_02\r\nabc_03\r\n");
  EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"list.txt"});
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

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// The rename only counts once the folder holding the new name is on disk too: a crash right
// after the save must not bring back the former list.
TEST(SaveSyncTest, TheFolderIsSyncedAfterTheRename) {
  for (const bool formerFile : {false, true}) {
    test::TempDir temp;
    const std::string folder = temp.MakeFolder("lists");
    if (formerFile) temp.WriteFile("lists/list.txt", "abc_01\r\n");
    calls.clear();
    WritePlaylistFile(temp.At("lists/list.txt"), {"abc_02"});
    const auto rename = std::find_if(calls.begin(), calls.end(),
                                     [](const auto& call) { return call.first == "rename"; });
    ASSERT_NE(rename, calls.end()) << "the save made no rename";
    EXPECT_NE(
        std::find(rename, calls.end(), std::pair<std::string, ino_t>("fsync", InodeOf(folder))),
        calls.end())
        << (formerFile ? "over a list: " : "a new list: ")
        << "the folder was not synced after the rename";
  }
}

void Age(const std::string& path, int seconds) {
  ASSERT_TRUE(test::Age(path, seconds)) << path;
}

// A stale leftover is checked (ours, unchanged, unlocked), then removed by name. Another file
// that took its name in between is not the file that was checked, and stays.
TEST(LeftoverSwapTest, AFileSwappedInAfterTheCheckStays) {
  test::TempDir temp;
  const std::string path = temp.WriteFile("list.txt", "abc_01\r\n");
  const std::string leftover = temp.WriteFile(".list.txt.a1B2c3D4.tmp", "abc_0");
  Age(leftover, 60);
  const std::string newcomer = temp.WriteFile("newcomer", "someone's own file\n");
  beforeFlock = [&] { ASSERT_EQ(std::rename(newcomer.c_str(), leftover.c_str()), 0); };
  WritePlaylistFile(path, {"abc_02"});
  EXPECT_FALSE(beforeFlock) << "the save took no lock on the leftover";
  beforeFlock = nullptr;
  EXPECT_EQ(ReadBinaryFile(path), "abc_02\r\n");
  EXPECT_EQ(ReadBinaryFile(leftover), "someone's own file\n");
  EXPECT_EQ(EntriesOf(temp.path()),
            (std::vector<std::string>{".list.txt.a1B2c3D4.tmp", "list.txt"}));
}

// A list with a second link is written in place, after a copy of it is made beside it. When
// the new contents cannot be synced, the former ones are written back and the copy goes; when
// writing them back fails too, the copy stays, holding them.
class InPlaceFaultTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = temp_.WriteFile("lists/list.txt", kFormer);
    std::filesystem::create_hard_link(path_, temp_.At("lists/other.txt"));
    // The journal goes to a state folder of the test's own.
    state_ = temp_.MakeFolder("state");
    setenv("XDG_STATE_HOME", state_.c_str(), 1);
  }
  void TearDown() override {
    armed.reset();
    unsetenv("XDG_STATE_HOME");
  }

  // What the state folder holds: the journals (and copies) of saves that did not finish.
  std::vector<std::string> StateEntries() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(state_))
      if (!entry.is_directory()) found.push_back(entry.path().filename().string());
    return found;
  }

  int SaveCode() {
    try {
      WritePlaylistFile(path_, {"abc_02", "abc_03", "abc_04"});
      return 0;
    } catch (const FileError& error) {
      return error.code();
    }
  }

  static constexpr char kFormer[] = "abc_01\r\n";
  test::TempDir temp_;
  std::string path_;
  std::string state_;
};

TEST_F(InPlaceFaultTest, FailedSyncWritesTheFormerListBack) {
  Arm(Call::kFsync, 3);  // the copy's, its journal's and the state folder's pass; the list's fails
  EXPECT_EQ(SaveCode(), FileCodeFromErrno(EIO));
  EXPECT_EQ(failedCalls, 1);
  EXPECT_EQ(ReadBinaryFile(path_), kFormer);
  EXPECT_EQ(ReadBinaryFile(temp_.At("lists/other.txt")), kFormer) << "the link was cut off";
  EXPECT_EQ(EntriesOf(temp_.At("lists")), (std::vector<std::string>{"list.txt", "other.txt"}));
  EXPECT_TRUE(StateEntries().empty());
}

// A save killed half way through writing the list leaves it half-written, a whole copy of the
// former list beside it and a journal naming both. The next Load of that file, or the next
// start, writes the copy back and removes it and the journal; a Load of another file leaves
// them alone.
TEST_F(InPlaceFaultTest, ASaveThatDiesHalfWayIsPutBackByTheNextLoadOrStart) {
  for (const bool atStart : {false, true}) {
    SCOPED_TRACE(atStart ? "at the next start" : "at the next Load of the file");
    WritePlaylistFile(path_, {"abc_01"});
    struct stat info {};
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    const int status = test::RunInChild([&] {
      dieWritingTo = info.st_ino;
      return SaveCode();
    });
    ASSERT_EQ(status, 9) << "the save never wrote to the list";
    EXPECT_NE(ReadBinaryFile(path_), kFormer) << "nothing of the new list was written";
    ASSERT_EQ(EntriesOf(temp_.At("lists")).size(), 3u);
    ASSERT_EQ(StateEntries().size(), 1u) << "no journal of the save";

    const std::string elsewhere = temp_.WriteFile("elsewhere.txt", "abc_09\r\n");
    EXPECT_TRUE(fs::RestoreInterruptedSaves(elsewhere).empty());
    EXPECT_EQ(StateEntries().size(), 1u) << "a Load of another file took the journal";

    const std::vector<fs::KeptCopy> kept =
        atStart ? fs::RestoreInterruptedSaves() : fs::RestoreInterruptedSaves(path_);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(ReadBinaryFile(path_), kFormer);
    EXPECT_EQ(ReadBinaryFile(temp_.At("lists/other.txt")), kFormer) << "the link was cut off";
    EXPECT_EQ(EntriesOf(temp_.At("lists")), (std::vector<std::string>{"list.txt", "other.txt"}));
    EXPECT_TRUE(StateEntries().empty());
  }
}

// Without a state folder to keep a journal in, the copy beside the list is found by the next
// save into that folder (of any file), which writes it back before it goes.
TEST_F(InPlaceFaultTest, ACopyWithoutAJournalIsPutBackByTheNextSaveIntoItsFolder) {
  unsetenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  const std::string savedHome = home != nullptr ? home : "";
  unsetenv("HOME");
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  const int status = test::RunInChild([&] {
    dieWritingTo = info.st_ino;
    return SaveCode();
  });
  ASSERT_EQ(status, 9);
  WritePlaylistFile(temp_.At("lists/another.txt"), {"abc_05"});
  if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
  EXPECT_EQ(ReadBinaryFile(path_), kFormer);
  EXPECT_EQ(EntriesOf(temp_.At("lists")),
            (std::vector<std::string>{"another.txt", "list.txt", "other.txt"}));
}

TEST_F(InPlaceFaultTest, WhenWritingBackFailsTooTheCopyStaysAndIsToldOnce) {
  Arm(Call::kFsync, 3, 2);  // the list's sync fails, and so does the one of the former list
  EXPECT_EQ(SaveCode(), FileCodeFromErrno(EIO));
  EXPECT_EQ(failedCalls, 2);
  std::vector<std::string> entries = EntriesOf(temp_.At("lists"));
  ASSERT_EQ(entries.size(), 3u);
  const std::string copy = entries[0];  // ".list.txt.<8 letters>.bak" sorts first
  EXPECT_EQ(copy.substr(0, 10), ".list.txt.");
  EXPECT_EQ(copy.substr(copy.size() - 4), ".bak");
  EXPECT_EQ(ReadBinaryFile(temp_.At("lists/" + copy)), kFormer);

  // The next start writes it back, now that the disk takes it.
  EXPECT_TRUE(fs::RestoreInterruptedSaves().empty());
  EXPECT_EQ(ReadBinaryFile(path_), kFormer);
  EXPECT_EQ(EntriesOf(temp_.At("lists")), (std::vector<std::string>{"list.txt", "other.txt"}));
  EXPECT_TRUE(StateEntries().empty());
}

// A file that cannot be given its former list back (gone read-only since) keeps the copy, and
// the start that found it says where it is, once.
TEST_F(InPlaceFaultTest, ACopyThatCannotBePutBackIsToldWithWhereItIs) {
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  ASSERT_EQ(test::RunInChild([&] {
              dieWritingTo = info.st_ino;
              return SaveCode();
            }),
            9);
  const std::string copy = temp_.At("lists/" + EntriesOf(temp_.At("lists"))[0]);
  const std::string halfWritten = ReadBinaryFile(path_);
  // As a file that is no longer there to write.
  std::filesystem::rename(path_, temp_.At("moved.txt"));
  std::filesystem::create_directory(path_);
  const std::vector<fs::KeptCopy> kept = fs::RestoreInterruptedSaves();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].file, path_);
  EXPECT_EQ(kept[0].copy, copy);
  EXPECT_EQ(ReadBinaryFile(copy), kFormer);
  EXPECT_TRUE(fs::RestoreInterruptedSaves().empty()) << "told twice";
  EXPECT_EQ(ReadBinaryFile(copy), kFormer);
}

}  // namespace
}  // namespace orvane
