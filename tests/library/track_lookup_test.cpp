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
#include <sys/syscall.h>
#include <unistd.h>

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
                            Link("Music/out", outside.path()),
                            Fifo("Music/fif/fif_01.raw"),
                            Folder("Music/dir/dir_01.raw"),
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
                                          "out_01",
                                          "fif_01",
                                          "dir_01",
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

TEST(TrackLookupTest, WithoutAMusicFolderEveryNameIsAnInvalidFilename) {
  test::TempDir game;
  TrackLookup lookup{GameFolder(game.path())};
  EXPECT_EQ(Outcome([&] { return lookup.TrackSize("abc_01"); }),
            "error " + std::to_string(file_code::kInvalidFilename));
}

}  // namespace
}  // namespace orvane
