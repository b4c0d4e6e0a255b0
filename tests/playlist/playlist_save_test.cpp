// Saving a list replaces the former file only once the new one is whole on disk: every failure
// leaves the former file as it was and no temporary file behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_write.h"
#include "playlist/playlist_file.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace orvane {
namespace {

namespace stdfs = std::filesystem;
using Names = std::vector<TrackName>;

using test::EntriesOf;
using test::ReadBinaryFile;

mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The code of the FileError the save throws, or 0 when it succeeds.
int SaveCode(const std::string& path, const Names& names) {
  try {
    WritePlaylistFile(path, names);
    return 0;
  } catch (const FileError& error) {
    return error.code();
  }
}

// Many names, so the file is larger than a few pages.
Names LongList(int count) {
  Names names;
  for (int i = 0; i < count; ++i) names.push_back("abc_" + std::to_string(i % 100));
  return names;
}

TEST(SavePlaylistTest, WritesExactBytes) {
  test::TempDir temp;
  WritePlaylistFile(temp.At("list.txt"), {"abc_01", "abc_02"});
  EXPECT_EQ(ReadBinaryFile(temp.At("list.txt")), "abc_01\r\nabc_02\r\n");
  EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"list.txt"});
}

// An entry whose line would not load back as that one entry refuses the whole save before
// anything is written: the former file stays as it was, and nothing is left beside it. Blanks at
// a name's ends are trimmed by loading, as ever, and do not refuse it.
TEST(SavePlaylistTest, EntryTheFileCannotKeepRefusesTheSave) {
  struct Case {
    const char* what;
    TrackName name;
    bool refused;
  };
  const Case cases[] = {
      {"a line feed", "abc_0\n2", true},
      {"CR LF", "abc_0\r\n2", true},
      {"a carriage return", "abc_0\r2", true},
      {"a line feed at the end", "abc_02\n", true},
      {"Ctrl-Z first",
       "\x1a"
       "abc_02",
       true},
      {"Ctrl-Z inside",
       "abc_\x1a"
       "02",
       false},
      {"blanks at its ends", " abc_02\t", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir temp;
    const std::string path = temp.WriteFile("list.txt", "kept\r\n");
    const Names list = {"abc_01", c.name, "abc_03"};
    std::optional<std::size_t> refused;
    try {
      WritePlaylistFile(path, list);
    } catch (const UnsavableEntry& entry) {
      refused = entry.index;
    }
    EXPECT_EQ(FirstUnsavableEntry(list), refused);
    if (c.refused) {
      EXPECT_EQ(refused, std::optional<std::size_t>(1));
      EXPECT_EQ(ReadBinaryFile(path), "kept\r\n");
    } else {
      EXPECT_FALSE(refused);
      EXPECT_EQ(ParsePlaylist(ReadBinaryFile(path)).size(), list.size());
    }
    EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"list.txt"});
  }
}

TEST(SavePlaylistTest, NameWithoutExtensionIsUsedAsTyped) {
  test::TempDir temp;
  WritePlaylistFile(temp.At("mylist"), {"abc_01"});
  EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"mylist"});
}

TEST(SavePlaylistTest, EmptyListEmptiesTheFile) {
  test::TempDir temp;
  const std::string path = temp.WriteFile("list.txt", "abc_01\r\n");
  WritePlaylistFile(path, {});
  EXPECT_EQ(ReadBinaryFile(path), "");
}

TEST(SavePlaylistTest, NewFileGetsTheUsualPermissions) {
  test::TempDir temp;
  const mode_t former = umask(027);
  WritePlaylistFile(temp.At("list.txt"), {"abc_01"});
  umask(former);
  EXPECT_EQ(ModeOf(temp.At("list.txt")), 0640u);
}

TEST(SavePlaylistTest, ReplacedFileKeepsItsPermissions) {
  test::TempDir temp;
  const std::string path = temp.WriteFile("list.txt", "old\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  WritePlaylistFile(path, {"abc_01"});
  EXPECT_EQ(ReadBinaryFile(path), "abc_01\r\n");
  EXPECT_EQ(ModeOf(path), 0604u);
  EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"list.txt"});
}

TEST(SavePlaylistTest, LinkIsWrittenThroughAndStaysALink) {
  test::TempDir temp;
  const std::string real = temp.WriteFile("lists/real.txt", "old\r\n");
  stdfs::create_symlink("lists/real.txt", temp.At("link.txt"));
  WritePlaylistFile(temp.At("link.txt"), {"abc_01"});
  EXPECT_TRUE(stdfs::is_symlink(temp.At("link.txt")));
  EXPECT_EQ(ReadBinaryFile(real), "abc_01\r\n");
  EXPECT_EQ(EntriesOf(temp.At("lists")), std::vector<std::string>{"real.txt"});
}

TEST(SavePlaylistTest, DanglingLinkCreatesItsTarget) {
  test::TempDir temp;
  temp.MakeFolder("lists");
  stdfs::create_symlink("lists/new.txt", temp.At("link.txt"));
  WritePlaylistFile(temp.At("link.txt"), {"abc_01"});
  EXPECT_TRUE(stdfs::is_symlink(temp.At("link.txt")));
  EXPECT_EQ(ReadBinaryFile(temp.At("lists/new.txt")), "abc_01\r\n");
}

TEST(SavePlaylistTest, LinkLoopFailsAndWritesNothing) {
  test::TempDir temp;
  stdfs::create_symlink("b.txt", temp.At("a.txt"));
  stdfs::create_symlink("a.txt", temp.At("b.txt"));
  EXPECT_NE(SaveCode(temp.At("a.txt"), {"abc_01"}), 0);
  EXPECT_EQ(EntriesOf(temp.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

struct SaveFailureCase {
  const char* label;
  const char* target;  // inside the test's folder
  int expectedCode;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SaveFailureCase& c, std::ostream* os) {
  *os << c.label;
}

class SaveFailureTest : public testing::TestWithParam<SaveFailureCase> {};

// The folder holds a folder "dir", a FIFO "fifo" and a file "file"; none of them may change.
TEST_P(SaveFailureTest, FailsAndChangesNothing) {
  test::TempDir temp;
  temp.MakeFolder("dir");
  ASSERT_EQ(mkfifo(temp.At("fifo").c_str(), 0644), 0);
  temp.WriteFile("file", "old\r\n");
  const std::vector<std::string> before = EntriesOf(temp.path());

  EXPECT_EQ(SaveCode(temp.At(GetParam().target), {"abc_01"}), GetParam().expectedCode);
  EXPECT_EQ(EntriesOf(temp.path()), before);
  EXPECT_TRUE(EntriesOf(temp.At("dir")).empty());
  EXPECT_TRUE(stdfs::is_fifo(temp.At("fifo")));
  EXPECT_EQ(ReadBinaryFile(temp.At("file")), "old\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailureTest,
    testing::Values(SaveFailureCase{"MissingFolder", "none/list.txt", file_code::kFolderNotFound},
                    SaveFailureCase{"FileAsFolder", "file/list.txt", file_code::kFolderNotFound},
                    SaveFailureCase{"TargetIsAFolder", "dir", file_code::kAccessDenied},
                    SaveFailureCase{"TargetIsAFifo", "fifo", file_code::kNotAFile},
                    SaveFailureCase{"NameEndsInSlash", "dir/", file_code::kInvalidFilename}),
    [](const testing::TestParamInfo<SaveFailureCase>& info) {
      return std::string(info.param.label);
    });

// Runs a save as an unprivileged user (root ignores permissions). Returns the save's code, or -1
// when the save cannot be run without privileges here.
int SaveCodeAsUnprivileged(const std::string& path, const Names& names) {
  constexpr int kCouldNotDropRoot = 254;
  const int code = test::RunUnprivileged([&] { return SaveCode(path, names); });
  return code == kCouldNotDropRoot ? -1 : code;
}

class UnprivilegedSaveTest : public testing::Test {
 protected:
  void SetUp() override {
    // The test's folder must be reachable by the unprivileged user.
    test::OpenPathToOthers(temp.path());
  }
  test::TempDir temp;
};

// Where a new file could not take the list's place unchanged, the list is written where it
// is: it stays the same file (same inode, owner and links), and a save that cannot be finished
// leaves it as it was. Each case is saved once whole and once cut short by the file size
// limit, as an unprivileged user (nobody) where the case gives files to another user.
struct InPlaceCase {
  const char* label;
  mode_t folderMode;
  bool othersFile;  // the list belongs to root, not to the user saving it
  bool hardLink;    // the list has a second name, "other.txt"
};

void PrintTo(const InPlaceCase& c, std::ostream* os) {
  *os << c.label;
}

class InPlaceSaveTest : public testing::TestWithParam<InPlaceCase> {
 protected:
  static constexpr uid_t kNobody = 65534;

  void SetUp() override {
    const InPlaceCase& c = GetParam();
    unprivileged_ = geteuid() == 0;
    if (c.othersFile && !unprivileged_)
      GTEST_SKIP() << "giving the list to another user needs root";
    test::OpenPathToOthers(temp_.path());
    path_ = temp_.WriteFile("lists/list.txt", kFormer);
    cache_ = temp_.MakeFolder("cache");
    ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
    if (c.hardLink) stdfs::create_hard_link(path_, temp_.At("lists/other.txt"));
    if (unprivileged_) {
      ASSERT_EQ(chown(cache_.c_str(), kNobody, kNobody), 0);
      if (!c.othersFile) {
        ASSERT_EQ(chown(path_.c_str(), kNobody, kNobody), 0);
      }
    }
    ASSERT_EQ(chmod(temp_.At("lists").c_str(), c.folderMode), 0);
    ASSERT_EQ(stat(path_.c_str(), &before_), 0);
    entries_ = EntriesOf(temp_.At("lists"));
  }

  // Saves `names` over the list, with its copy of the former contents going to our state
  // folder when the list's own folder takes none; with `sizeLimit`, writing stops there.
  int Save(const Names& names, rlim_t sizeLimit = RLIM_INFINITY) {
    const auto save = [&] {
      setenv("XDG_STATE_HOME", cache_.c_str(), 1);
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{sizeLimit, sizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 252;
      return SaveCode(path_, names);
    };
    return unprivileged_ ? test::RunUnprivileged(save) : test::RunInChild(save);
  }

  // The list is the same file as before, holding `contents`, and nothing was left anywhere.
  void ExpectSameFileHolding(const std::string& contents) {
    struct stat after;
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before_.st_ino) << "the list was replaced by another file";
    EXPECT_EQ(after.st_uid, before_.st_uid) << "the list changed hands";
    EXPECT_EQ(after.st_nlink, before_.st_nlink) << "a link was cut off";
    EXPECT_EQ(after.st_mode, before_.st_mode);
    EXPECT_EQ(ReadBinaryFile(path_), contents);
    if (GetParam().hardLink) {
      EXPECT_EQ(ReadBinaryFile(temp_.At("lists/other.txt")), contents);
    }
    EXPECT_EQ(EntriesOf(temp_.At("lists")), entries_);
    for (const auto& entry : stdfs::recursive_directory_iterator(cache_))
      EXPECT_TRUE(entry.is_directory()) << entry.path() << " was left behind";
  }

  static constexpr char kFormer[] = "abc_01\r\n";
  test::TempDir temp_;
  bool unprivileged_ = false;
  std::string path_;
  std::string cache_;
  struct stat before_ {};
  std::vector<std::string> entries_;
};

TEST_P(InPlaceSaveTest, WritesTheListWhereItIs) {
  EXPECT_EQ(Save({"abc_02", "abc_03"}), 0);
  ExpectSameFileHolding("abc_02\r\nabc_03\r\n");
}

TEST_P(InPlaceSaveTest, ASaveCutShortLeavesTheFormerList) {
  const Names list = LongList(4000);  // about 30 KB, past the limit
  EXPECT_EQ(Save(list, 4096), FileCodeFromErrno(EFBIG));
  ExpectSameFileHolding(kFormer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InPlaceSaveTest,
    testing::Values(InPlaceCase{"OwnFileInAReadOnlyFolder", 0555, false, false},
                    InPlaceCase{"OthersFileInAStickyFolderOfRoots", 01777, true, false},
                    InPlaceCase{"OthersFileInAWritableFolder", 0777, true, false},
                    InPlaceCase{"FileWithASecondLink", 0777, false, true},
                    InPlaceCase{"FileWithASecondLinkInAReadOnlyFolder", 0555, false, true}),
    [](const testing::TestParamInfo<InPlaceCase>& info) { return std::string(info.param.label); });

TEST_F(UnprivilegedSaveTest, ReadOnlyFileIsAccessDeniedAndStaysAsItWas) {
  const std::string path = temp.WriteFile("lists/list.txt", "abc_01\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(temp.At("lists").c_str(), 0777), 0);
  const int code = SaveCodeAsUnprivileged(path, {"abc_02"});
  if (code < 0) GTEST_SKIP() << "cannot run a save as an unprivileged user here";
  EXPECT_EQ(code, file_code::kAccessDenied);
  EXPECT_EQ(ReadBinaryFile(path), "abc_01\r\n");
  EXPECT_EQ(EntriesOf(temp.At("lists")), std::vector<std::string>{"list.txt"});
}

TEST_F(UnprivilegedSaveTest, WritableFolderAndFileSucceed) {
  const std::string path = temp.WriteFile("lists/list.txt", "abc_01\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(temp.At("lists").c_str(), 0777), 0);
  const int code = SaveCodeAsUnprivileged(path, {"abc_02"});
  if (code < 0) GTEST_SKIP() << "cannot run a save as an unprivileged user here";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBinaryFile(path), "abc_02\r\n");
  EXPECT_EQ(ModeOf(path), 0666u);
}

// A small file system of its own that can be filled to the last byte: a tmpfs mount, which
// needs root. Unmounted before its folder is removed.
class FullDiskTest : public testing::Test {
 protected:
  void SetUp() override {
    disk = temp.MakeFolder("disk");
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs to fill needs root";
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount2(disk.c_str(), MNT_DETACH);
  }

  // Fills the disk with one file until a write finds no room.
  void Fill(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    for (;;) {
      const ssize_t written = write(fd, block.data(), block.size());
      if (written < static_cast<ssize_t>(block.size())) break;
    }
    close(fd);
  }

  test::TempDir temp;
  std::string disk;
  bool mounted = false;
};

TEST_F(FullDiskTest, FailedSaveKeepsTheFormerFileWhole) {
  const std::string path = disk + "/list.txt";
  WritePlaylistFile(path, {"abc_01", "abc_02"});
  Fill(disk + "/filler");
  // Leave one page free, so the save's first write stores part of the list before running out.
  stdfs::resize_file(disk + "/filler", stdfs::file_size(disk + "/filler") - 4096);

  EXPECT_EQ(SaveCode(path, LongList(4000)), file_code::kDiskFull);
  EXPECT_EQ(ReadBinaryFile(path), "abc_01\r\nabc_02\r\n");
  EXPECT_EQ(EntriesOf(disk), (std::vector<std::string>{"filler", "list.txt"}));

  // With room again, the same save goes through.
  stdfs::remove(disk + "/filler");
  EXPECT_EQ(SaveCode(path, LongList(4000)), 0);
  EXPECT_EQ(ReadPlaylistFile(path), LongList(4000));
  EXPECT_EQ(EntriesOf(disk), std::vector<std::string>{"list.txt"});
}

TEST_F(FullDiskTest, NewFileOnAFullDiskIsNotLeftHalfWritten) {
  Fill(disk + "/filler");
  EXPECT_EQ(SaveCode(disk + "/list.txt", LongList(100)), file_code::kDiskFull);
  EXPECT_EQ(EntriesOf(disk), std::vector<std::string>{"filler"});
}

// A write that stores less than asked is not a whole file. The kernel writes short when a file
// reaches the process's file size limit (with SIGXFSZ ignored, the next write then fails), which
// a child process can set for itself without root.
TEST(ShortWriteTest, FileSizeLimitFailsTheSaveAndKeepsTheFormerFile) {
  test::TempDir temp;
  const std::string path = temp.WriteFile("list.txt", "abc_01\r\n");
  const Names list = LongList(4000);  // about 30 KB
  ASSERT_GT(FormatPlaylist(list).size(), 3 * 4096u);
  const int code = test::RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 252;
    return SaveCode(path, list);
  });
  EXPECT_EQ(code, FileCodeFromErrno(EFBIG));
  EXPECT_EQ(ReadBinaryFile(path), "abc_01\r\n");
  EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"list.txt"});
}

void Age(const std::string& path, int seconds) {
  ASSERT_TRUE(test::Age(path, seconds)) << path;
}

// What a save of list.txt does with what lies beside it: what saves into its folder left when
// they were cut short goes, whichever list they saved and however recently, unless a running
// save holds it; a copy of a list's former contents is written back over that list first.
struct LeftoverCase {
  const char* what;
  const char* name;
  bool removed;
};

TEST(LeftoverTest, NextSaveCleansWhatCutShortSavesIntoItsFolderLeft) {
  const LeftoverCase cases[] = {
      {"a leftover", ".list.txt.a1B2c3D4.tmp", true},
      {"another leftover", ".list.txt.zzzzzzzz.tmp", true},
      {"a leftover changed a moment ago", ".list.txt.fresh000.tmp", true},
      {"one a running save holds locked", ".list.txt.locked00.tmp", false},
      {"another list's leftover", ".other.txt.a1B2c3D4.tmp", true},
      {"another list's copy", ".other.txt.b1B2c3D4.bak", true},
      {"the copy of a list that is gone", ".gone.txt.c1B2c3D4.bak", false},
      // Ours are made 0600: a file others may read is someone else's, named alike.
      {"a copy others may read", ".other.txt.d1B2c3D4.bak", false},
      {"seven letters", ".list.txt.a1B2c3D.tmp", false},
      {"nine letters", ".list.txt.a1B2c3D4e.tmp", false},
      {"a character no temporary name holds", ".list.txt.a1B2-3D4.tmp", false},
      {"another ending", ".list.txt.a1B2c3D4.tmpx", false},
      {"not hidden", "list.txt.a1B2c3D4.tmp", false},
      {"a folder", ".list.txt.folder00.tmp", false},
      {"a link", ".list.txt.link0000.tmp", false},
      {"a file with a second link", ".list.txt.twolinks.tmp", false},
  };
  test::TempDir temp;
  const test::TempDir state;
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  const std::string path = temp.WriteFile("lists/list.txt", "abc_01\r\n");
  const std::string other = temp.WriteFile("lists/other.txt", "abc_0");  // half-written
  for (const LeftoverCase& c : cases) {
    const std::string at = temp.At(std::string("lists/") + c.name);
    if (std::string(c.what) == "a folder") {
      temp.MakeFolder(std::string("lists/") + c.name);
    } else if (std::string(c.what) == "a link") {
      stdfs::create_symlink("list.txt", at);
    } else {
      temp.WriteFile(std::string("lists/") + c.name, "abc_07\r\n");
    }
    if (std::string(c.what) == "a file with a second link")
      stdfs::create_hard_link(at, temp.At("kept"));
    const std::string name = c.name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bak") == 0) {
      const mode_t mode = std::string(c.what) == "a copy others may read" ? 0644 : 0600;
      ASSERT_EQ(chmod(at.c_str(), mode), 0);
    }
  }
  const int held = open(temp.At("lists/.list.txt.locked00.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  WritePlaylistFile(path, {"abc_02"});
  close(held);
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(ReadBinaryFile(path), "abc_02\r\n");
  EXPECT_EQ(ReadBinaryFile(other), "abc_07\r\n") << "the other list did not get its copy back";
  const std::vector<std::string> left = EntriesOf(temp.At("lists"));
  for (const LeftoverCase& c : cases) {
    const bool stays = std::find(left.begin(), left.end(), c.name) != left.end();
    EXPECT_EQ(stays, !c.removed) << c.what;
  }
  const auto removed = std::count_if(std::begin(cases), std::end(cases),
                                     [](const LeftoverCase& c) { return c.removed; });
  // And the two lists.
  EXPECT_EQ(left.size(), std::size(cases) - static_cast<std::size_t>(removed) + 2);
}

TEST(LeftoverTest, AnotherUsersLeftoverStays) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  test::TempDir temp;
  const std::string path = temp.WriteFile("list.txt", "abc_01\r\n");
  const std::string theirs = temp.WriteFile(".list.txt.a1B2c3D4.tmp", "abc_0");
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  Age(theirs, 60);
  WritePlaylistFile(path, {"abc_02"});
  EXPECT_EQ(EntriesOf(temp.path()),
            (std::vector<std::string>{".list.txt.a1B2c3D4.tmp", "list.txt"}));
}

// A child saves two lists of different sizes in turn and is killed at a random moment, a
// hundred times over: the target must hold one of the two lists whole every time.
TEST(SaveCutShortTest, KilledSaveLeavesTheOldListOrTheNewOneWhole) {
  test::TempDir temp;
  const std::string path = temp.At("list.txt");
  const Names shorter = LongList(300);
  const Names longer = LongList(30000);
  const std::string shortText = FormatPlaylist(shorter);
  const std::string longText = FormatPlaylist(longer);
  WritePlaylistFile(path, shorter);

  // Kills fall anywhere in the first few saves, however long a save takes on this disk.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; ++i) WritePlaylistFile(path, i % 2 == 0 ? longer : shorter);
  const auto perSave = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start) /
                       4;
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> delay(0, 3 * perSave.count() + 100);

  int heldShort = 0;
  int heldLong = 0;
  std::size_t mostLeftovers = 0;
  for (int round = 0; round < 100; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        try {
          WritePlaylistFile(path, i % 2 == 0 ? longer : shorter);
        } catch (...) {
          _exit(1);
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself in round " << round;

    const std::string held = ReadBinaryFile(path);
    ASSERT_TRUE(held == shortText || held == longText)
        << "round " << round << ": the list file holds " << held.size() << " bytes, neither "
        << shortText.size() << " nor " << longText.size();
    ++(held == shortText ? heldShort : heldLong);
    mostLeftovers = std::max(mostLeftovers, EntriesOf(temp.path()).size() - 1);
  }
  // A kill inside a save, before its rename, leaves that save's temporary file; the next save
  // into the folder (the next child's first) clears it, so they never pile up. Some must have
  // been there, or no kill fell where it could have done harm.
  const std::vector<std::string> left = EntriesOf(temp.path());
  EXPECT_GE(mostLeftovers, 1u) << "no kill fell inside a save";
  EXPECT_LE(mostLeftovers, 1u) << "leftovers of killed saves piled up";
  std::cout << "after 100 kills: the list held the short one " << heldShort << " times, the long "
            << "one " << heldLong << " times; " << left.size() - 1
            << " temporary files left (at most " << mostLeftovers << ")\n";
  for (const std::string& name : left) {
    if (name == "list.txt") continue;
    EXPECT_EQ(name.rfind(".list.txt.", 0), 0u) << name;
  }
  // At once, the next save clears them away.
  WritePlaylistFile(path, longer);
  EXPECT_EQ(EntriesOf(temp.path()), std::vector<std::string>{"list.txt"});
  EXPECT_EQ(ReadBinaryFile(path), longText);
}

TEST(WriteFileAtomicallyTest, WritesAnyBytes) {
  test::TempDir temp;
  std::string contents;
  for (int i = 0; i < 3 * 65536 + 7; ++i) contents += static_cast<char>(i * 31);
  fs::WriteFileAtomically(temp.At("data"), contents);
  EXPECT_EQ(ReadBinaryFile(temp.At("data")), contents);
}

}  // namespace
}  // namespace orvane
