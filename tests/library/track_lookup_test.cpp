// A batch lookup must give every name exactly what a lookup of its own gives: the same size, or
// the same error. The fixture holds what either path could get wrong: names in another case,
// files and folders that differ only in case, links inside and out of the library (relative,
// absolute, into a sibling named like it, dangling), a FIFO, a folder where a file is expected.
#include "library/track_lookup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_error_code.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace orvane {
namespace {

using test::Fifo;
using test::File;
using test::Folder;
using test::Link;

// A size, or the code of the error.
std::string Outcome(const std::function<std::uint64_t()>& lookup) {
  try {
    return "size " + std::to_string(lookup());
  } catch (const FileError& error) {
    return "error " + std::to_string(error.code());
  }
}

// Longer than any file name (with ".raw"), in group "abc".
const std::string kTooLong = "abc_" + std::string(300, 'x');

TEST(TrackLookupTest, GivesEveryNameWhatItsOwnLookupGives) {
  test::TempDir game;
  test::TempDir outside;
  outside.WriteFile("far.raw", "far away");
  outside.WriteFile("out_01.raw", "out of the library");  // where the folder link "out" leads
  test::BuildTree(game, {
                            File("Music/abc/abc_01.raw", "1"),
                            File("Music/abc/ABC_02.RAW", "22"),
                            File("Music/ABC/abc_03.raw", "333"),  // a second "abc", other case
                            File("Music/abc/abc_04.raw", "4444"),
                            File("Music/ABC/abc_04.raw", "different"),
                            File("Music/xyz/xyz_01.raw", "55555"),
                            File("Music/xyz/xyz_02.raw", "lower"),       // two files alike but
                            File("Music/xyz/XYZ_02.raw", "upper case"),  // for their case
                            Link("Music/lnk/lnk_01.raw", "../abc/abc_01.raw"),
                            Link("Music/lnk/lnk_02.raw", game.At("Music/abc/abc_01.raw")),
                            Link("Music/lnk/lnk_03.raw", outside.At("far.raw")),
                            Link("Music/lnk/lnk_04.raw", "../../Music.old/old.raw"),
                            File("Music.old/old.raw", "old"),
                            Link("Music/lnk/lnk_05.raw", "nowhere.raw"),
                            Link("Music/lnk/lnk_06.raw", "lnk_07.raw"),  // in its own folder
                            File("Music/lnk/lnk_07.raw", "seven"),
                            Link("Music/out", outside.path()),
                            Fifo("Music/fif/fif_01.raw"),
                            Folder("Music/dir/dir_01.raw"),
                            File("Music/..raw", "dots"),  // where the name "." would lead
                            File("Music/\xc3\xa4"
                                 "bc/\xc3\xa4"
                                 "bc_01.raw",
                                 "umlaut"),
                            File("Music/\xe9\xff\xfe/\xe9\xff\xfe_01.raw", "stray"),
                        });
  const std::vector<std::string> names = {"abc_01",
                                          "ABC_01",
                                          "abc_02",
                                          "Abc_02",
                                          "abc_03",
                                          "abc_04",
                                          "ABC_04",
                                          "xyz_01",
                                          "XYZ_01",
                                          "xyz_02",
                                          "Xyz_02",
                                          "XYZ_02",
                                          "xyz_09",
                                          "zzz_01",
                                          "lnk_01",
                                          "lnk_02",
                                          "lnk_03",
                                          "lnk_04",
                                          "lnk_05",
                                          "lnk_06",
                                          "LNK_01",  // the links again, found through the
                                          "Lnk_02",  // folder's listing
                                          "LNK_03",
                                          "lNK_04",
                                          "LNK_05",
                                          "LNK_06",
                                          "out_01",
                                          "OUT_01",
                                          "fif_01",
                                          "FIF_01",
                                          "dir_01",
                                          "Dir_01",
                                          "\xc3\x84"
                                          "bc_01",
                                          "\xe9\xff\xfe_01",
                                          "\xe9\xff\xfe_02",
                                          "a/b",
                                          std::string("a\0b", 3),
                                          "ab",
                                          "..",
                                          ".",
                                          kTooLong,
                                          "zzz" + kTooLong};
  const GameFolder folder(game.path());
  TrackLookup lookup(folder);
  for (int pass = 0; pass < 2; ++pass) {  // the second pass reads what the first one cached
    for (const std::string& name : names) {
      EXPECT_EQ(Outcome([&] { return lookup.TrackSize(name); }),
                Outcome([&] { return folder.TrackSize(name); }))
          << name;
    }
  }
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("lnk_01"); }), "size 1");
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("XYZ_01"); }), "size 5");
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("lnk_03"); }),
            "error " + std::to_string(file_code::kInvalidFilename));
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("lnk_04"); }),
            "error " + std::to_string(file_code::kInvalidFilename));
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("LNK_03"); }),
            "error " + std::to_string(file_code::kInvalidFilename));
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("OUT_01"); }),
            "error " + std::to_string(file_code::kInvalidFilename));
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("LNK_06"); }), "size 5");
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("."); }),
            "error " + std::to_string(file_code::kInvalidFilename));
  // No file can have a name this long; the group folder is still looked for.
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize(kTooLong); }),
            "error " + std::to_string(FileCodeFromErrno(ENAMETOOLONG)));
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("zzz" + kTooLong); }),
            "error " + std::to_string(file_code::kInvalidFilename));
}

// A batch holds one descriptor of its own, the Music folder's, and gives it back when it ends:
// a thousand loads must not use up the process's descriptors.
TEST(TrackLookupTest, ABatchLeavesNoDescriptorOpen) {
  const auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  test::TempDir game;
  test::BuildTree(game, {File("Music/abc/abc_01.raw", "1")});
  const GameFolder folder(game.path());
  const auto before = openDescriptors();
  for (int batch = 0; batch < 20; ++batch) {
    TrackLookup lookup(folder);
    for (const char* name : {"abc_01", "ABC_01", "abc_02", "zzz_01"})
      Outcome([&] { return lookup.TrackSize(name); });
  }
  EXPECT_EQ(openDescriptors(), before);
}

// Whether a track may be read is the system's to say, for a name in the files' case or not: a
// file of our own that its mode lets us read counts, one whose owner's bits forbid it is access
// denied even where others may read it, and so is anyone else's that we may not read. A group
// folder that may be searched but not listed gives its tracks by their names as they stand, and
// access denied for names in another case. The files in abc are made by the unprivileged child
// itself, so that it owns them.
TEST(TrackLookupTest, AnUnreadableTrackIsAccessDeniedInABatchToo) {
  test::TempDir game;
  test::BuildTree(game, {Folder("Music/abc"), File("Music/abc/abc_09.raw", "theirs"),
                         File("Music/def/def_01.raw", "4444")});
  chmod(game.At("Music/abc").c_str(), 0777);
  chmod(game.At("Music/abc/abc_09.raw").c_str(), 0600);
  chmod(game.At("Music/def/def_01.raw").c_str(), 0644);
  test::OpenPathToOthers(game.At("Music/abc"));
  chmod(game.At("Music/def").c_str(), 0311);
  const std::string denied = "error " + std::to_string(file_code::kAccessDenied);
  struct Case {
    const char* name;
    bool ours;  // made by the child, with this mode
    mode_t mode;
    std::string asNamed;      // the outcome for the name as it stands
    std::string inUpperCase;  // and for it in upper case
  };
  const std::vector<Case> cases = {
      {"abc_01", true, 0400, "size 3", "size 3"},  // we may read it
      {"abc_02", true, 0000, denied, denied},      // no one may read it
      {"abc_03", true, 0044, denied, denied},      // others may read it, its owner may not
      {"abc_04", true, 0200, denied, denied},      // to write only
      {"abc_09", false, 0, denied, denied},        // someone else's, when the tests run as root
      {"def_01", false, 0, "size 4", denied},      // in a folder that cannot be listed
  };
  const GameFolder folder(game.path());
  const bool asRoot = geteuid() == 0;
  const int failed = test::RunUnprivileged([&] {
    for (const Case& c : cases) {
      if (!c.ours) continue;
      const std::string path = game.At(std::string("Music/abc/") + c.name + ".raw");
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 || write(fd, "abc", 3) != 3 || close(fd) != 0 || chmod(path.c_str(), c.mode) != 0)
        return 100;
    }
    for (int pass = 0; pass < 2; ++pass) {
      TrackLookup lookup(folder);
      for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::string name = c.name;
        if (pass == 1)
          for (char& letter : name) letter = static_cast<char>(std::toupper(letter));
        const std::string batch = Outcome([&] { return lookup.TrackSize(name); });
        if (batch != Outcome([&] { return folder.TrackSize(name); }))
          return 1 + static_cast<int>(i);
        if (std::string(c.name) == "abc_09" && !asRoot)
          continue;  // our own file when not run as root, in either case
        if (batch != (pass == 0 ? c.asNamed : c.inUpperCase)) return 11 + static_cast<int>(i);
      }
    }
    return 0;
  });
  chmod(game.At("Music/def").c_str(), 0755);  // for the folder's removal
  EXPECT_EQ(failed, 0) << "1-6: the batch differs from the lone lookup for that case, "
                          "11-16: both give the wrong outcome";
}

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

// From now on, in this process, openat2 fails with ENOSYS, as on a kernel before 5.6 (a
// seccomp filter, which the process may set for itself once it gives up gaining privileges).
bool WithoutOpenat2() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) return false;
  open_how how{};
  how.flags = O_RDONLY;
  return syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how) < 0 && errno == ENOSYS;
}

// Without openat2 every lookup of a batch goes the long way: it must still give back every
// descriptor, and count a track beyond 4 GiB whole.
TEST(TrackLookupTest, WithoutOpenat2ABatchLeavesNoDescriptorAndCountsWhole) {
  if (kAuditArch == 0) GTEST_SKIP() << "no seccomp filter written for this machine's system calls";
  test::TempDir game;
  test::BuildTree(game, {File("Music/abc/abc_01.raw", "1"), File("Music/big/big_01.raw")});
  constexpr std::uint64_t kBig = (5ull << 30) + 3;  // sparse: no disk space taken
  std::filesystem::resize_file(game.At("Music/big/big_01.raw"), kBig);
  const GameFolder folder(game.path());
  const int status = test::RunInChild([&] {
    if (!WithoutOpenat2()) return 2;
    const auto before = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                      std::filesystem::directory_iterator{});
    for (int batch = 0; batch < 20; ++batch) {
      TrackLookup lookup(folder);
      for (const char* name : {"abc_01", "ABC_01", "abc_02", "zzz_01"})
        Outcome([&] { return lookup.TrackSize(name); });
      if (Outcome([&] { return lookup.TrackSize("big_01"); }) != "size " + std::to_string(kBig))
        return 3;
    }
    const auto after = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                     std::filesystem::directory_iterator{});
    return after == before ? 0 : 4;
  });
  if (status == 2) GTEST_SKIP() << "cannot set a seccomp filter here";
  EXPECT_NE(status, 3) << "a track over 4 GiB was not counted whole";
  EXPECT_NE(status, 4) << "descriptors were left open";
  EXPECT_EQ(status, 0);
}

// The Music folder gone (the game moved, a drive unplugged) is told as a folder not found: no
// name is at fault.
TEST(TrackLookupTest, WithoutAMusicFolderEveryNameIsAFolderNotFound) {
  test::TempDir game;
  TrackLookup lookup{GameFolder(game.path())};
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("abc_01"); }),
            "error " + std::to_string(file_code::kFolderNotFound));
}

}  // namespace
}  // namespace orvane
