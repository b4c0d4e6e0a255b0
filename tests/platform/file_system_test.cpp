/*
 * Exercises the file system layer against real files on a POSIX system: listing folders and their
 * order, matching names without regard to case, resolving a relative path one component at a time,
 * reading regular files and asking for the current folder. A typical test builds a tree in a
 * temporary folder, makes the call and compares names, paths or the code of the error thrown.
 * CodeOf turns a throwing call into that code, with 0 for a call that succeeds, and tests of
 * missing permissions make their call through RunUnprivileged. Two tests change state of the whole
 * process, the descriptor limit and the current folder, and restore it before their final checks.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "support/file_error_code.h"
#include "support/library_fixture.h"
#include "support/scoped_locale.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace orvane::fs {
namespace {

using test::CodeOf;
using test::Fifo;
using test::File;
using test::Folder;
using test::Link;

// ---- ListFolder ----

class ListFolderTest : public testing::Test {
 protected:
  test::TempDir dir_;
};

// The tree is made out of order, so the expected list also shows the sorting. Links that cannot be
// followed, dangling or pointing at themselves, must still be listed.
TEST_F(ListFolderTest, ListsEveryEntryWithItsKind) {
  test::BuildTree(dir_, {
                            File("zeta.raw"),
                            Folder("alpha"),
                            File(".hidden"),
                            Folder(".hidden_folder"),
                            File("m"),
                            Link("to_folder", "alpha"),
                            Link("to_file", "m"),
                            Link("dangling", "nowhere"),
                            Link("loop", "loop"),
                            Fifo("pipe"),
                        });
  const std::vector<DirEntry> entries = ListFolder(dir_.path());
  std::vector<std::string> names;
  for (const DirEntry& entry : entries) names.push_back(entry.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{".hidden", ".hidden_folder", "alpha", "dangling", "loop", "m",
                                      "pipe", "to_file", "to_folder", "zeta.raw"}));

  // A link takes the kind of what it leads to: to_folder counts as a folder and to_file does not.
  // Where there is nothing to reach, the entry counts as no folder.
  const std::map<std::string, bool> isFolder = {
      {"zeta.raw", false}, {"alpha", true},     {".hidden", false}, {".hidden_folder", true},
      {"m", false},        {"to_folder", true}, {"to_file", false}, {"dangling", false},
      {"loop", false},     {"pipe", false},
  };
  // The sizes must agree before the loop: it walks only what was listed, so an entry left out
  // would go unnoticed there.
  ASSERT_EQ(entries.size(), isFolder.size());
  for (const DirEntry& entry : entries)
    EXPECT_EQ(entry.isFolder, isFolder.at(entry.name)) << entry.name;
}

// Each row is a folder's names in the order ListFolder must give them: by the upper-case form,
// one UTF-16 code unit at a time, bytes that are not UTF-8 after every code unit, ties by bytes.
struct OrderCase {
  const char* what;
  std::vector<std::string> names;
};

TEST(ListFolderOrder, IsTheUpperCaseFormsOrderWhateverTheCreationOrder) {
  // In the mixed case row, "ABC", "Abc" and "abc" share the form ABC, so their bytes decide, 'A'
  // (0x41) before 'a' (0x61). "abc_x" becomes ABC_X and follows ABCD because '_' (0x5F) is greater
  // than 'D' (0x44). "Abd" is last, as its third letter D already comes after C. In the last row
  // "abc\xff" ends the list because its stray byte stands where the other names have '_'.
  const OrderCase cases[] = {
      {"a group's tracks",
       {"abc_01", "abc_01to02", "abc_02", "abc_02to03", "abc_03", "abc_04", "abc_05", "abc_06",
        "abc_07", "abc_08", "abc_09", "abc_10"}},
      // Upper-cased, '_' (0x5F) comes after every letter; ties in byte order.
      {"mixed case", {"ABC", "Abc", "abc", "ABCD", "abcd", "abc_x", "Abd"}},
      {"digits, letters and marks", {"1", "a", "Zed", "zz", "_x", "{b"}},
      // Ä (U+00C4) and ä sort alike, then É (U+00C9), ß (U+00DF, no single capital of its own,
      // so not "SS"), Ÿ (U+0178, the capital of ÿ).
      {"letters beyond ASCII",
       {"ssb", "zzz",
        "\xc3\x84"
        "bc",
        "\xc3\xa4"
        "bd",
        "\xc3\xa9"
        "a",
        "\xc3\x9f"
        "a",
        "\xc3\xbf"
        "x"}},
      // U+1F3B5 is D83C DFB5 in UTF-16, before U+E000 and U+FFFD, though its value is greater.
      {"code units, not code points", {"\xf0\x9f\x8e\xb5", "\xee\x80\x80", "\xef\xbf\xbd"}},
      {"bytes that are not UTF-8",
       {"abc_01", "abc_z", "abc_\xef\xbf\xbd", "abc_\x80", "abc_\x80x", "ABC_\xff", "abc_\xff",
        "abc\xff"}},
  };
  for (const OrderCase& c : cases) {
    // Made in the order expected and in the opposite one: no file system lists both that way.
    for (const bool reversed : {false, true}) {
      // Each pass gets a new folder, so entries left from the first order of creation cannot
      // influence the second.
      test::TempDir dir;
      std::vector<std::string> made = c.names;
      if (reversed) std::reverse(made.begin(), made.end());
      for (const std::string& name : made) dir.WriteFile(name, "");
      std::vector<std::string> listed;
      for (const DirEntry& entry : ListFolder(dir.path())) listed.push_back(entry.name);
      EXPECT_EQ(listed, c.names) << c.what << (reversed ? ", made in reverse" : "");
    }
  }
}

// None of these throws, so a caller cannot tell a missing folder from an empty one by the result.
TEST_F(ListFolderTest, MissingOrNotAFolderGivesNothing) {
  dir_.WriteFile("file", "x");
  EXPECT_TRUE(ListFolder(dir_.At("missing")).empty());
  EXPECT_TRUE(ListFolder(dir_.At("file")).empty());
  EXPECT_TRUE(ListFolder("").empty());
}

TEST_F(ListFolderTest, EmptyFolderGivesNothing) {
  EXPECT_TRUE(ListFolder(dir_.path()).empty());
}

TEST_F(ListFolderTest, UnreadableFolderGivesNothing) {
  dir_.WriteFile("locked/a.raw", "x");
  // Mode 0 does not stop root, so the listing below has to run without privileges to meet the
  // refusal.
  chmod(dir_.At("locked").c_str(), 0);
  // The folders above must be passable for the unprivileged call. Otherwise the listing could come
  // back empty because of a parent, and the test would pass without reaching the locked folder.
  test::OpenPathToOthers(dir_.path());
  const std::string locked = dir_.At("locked");
  EXPECT_EQ(test::RunUnprivileged([&] { return static_cast<int>(ListFolder(locked).size()); }), 0);
}

// A folder listed through its descriptor gives what was opened, even once its path names
// another folder, and a listing longer than one block of the kernel's comes back whole.
TEST_F(ListFolderTest, AnOpenFolderListsWhatWasOpened) {
  std::vector<std::string> made;
  // Starting at 10000 keeps every number five digits long, so abc_10000.raw to abc_12999.raw are
  // already in byte order and can be compared with the sorted listing as they are.
  for (int i = 0; i < 3000; ++i) made.push_back("abc_" + std::to_string(10000 + i) + ".raw");
  for (const std::string& name : made) dir_.WriteFile("opened/" + name, "");
  dir_.WriteFile("opened/sub/x.raw", "");
  // The descriptor has to be taken before the rename: it stays with the folder itself, while the
  // path is about to name another one.
  const int fd = open(dir_.At("opened").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(rename(dir_.At("opened").c_str(), dir_.At("moved").c_str()), 0);
  // This makes a second folder under the old path. A listing that went back to the path would find
  // only other.raw.
  dir_.WriteFile("opened/other.raw", "");
  std::vector<std::string> listed;
  bool subIsFolder = false;
  // The folder "sub" is kept out of the list of names and checked by its kind alone, so that the
  // rest can be compared with the files made.
  for (const DirEntry& entry : ListOpenFolderUnordered(fd)) {
    if (entry.name == "sub")
      subIsFolder = entry.isFolder;
    else
      listed.push_back(entry.name);
  }
  close(fd);
  // The function promises no order, so the names are sorted before the comparison.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, made);
  EXPECT_TRUE(subIsFolder);
}

// 0xE9 would begin a three-byte character and 0xFF never occurs in UTF-8. If the listing put a
// replacement character in their place, the name returned would no longer open the file.
TEST_F(ListFolderTest, NamesThatAreNotTextComeBackByteExactly) {
  dir_.WriteFile("abc_\xe9\xff.raw", "x");
  const std::vector<DirEntry> entries = ListFolder(dir_.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "abc_\xe9\xff.raw");
}

// ---- SameNameIgnoringCase ----

struct SameNameCase {
  const char* a;
  const char* b;
  bool same;
};

TEST(SameNameIgnoringCase, FoldsCase) {
  // In the last row the first two bytes are Ä and ä, which would match by themselves; the extra
  // 0xFF in one name is what makes the two differ.
  const SameNameCase cases[] = {
      {"music", "MUSIC", true},
      {"Abc_01.raw", "aBC_01.RAW", true},
      {"\xc3\x84"
       "bc",
       "\xc3\xa4"
       "BC",
       true},  // Äbc, äBC
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"\xef\xbb\xbf"
       "abc",
       "abc", false},  // a leading U+FEFF is a character of the name, not a byte order mark
      {"", "", true},
      {"ABC_\xe9\xff", "abc_\xe9\xff", true},  // not text: ASCII letters still fold
      {"abc_\xc9", "abc_\xe9", false},         // not text: other bytes compare as they are
      {"\xc3\x84", "\xc3\xa4\xff", false},
  };
  // Each pair is also tried the other way round, since the answer must not depend on which name
  // comes first.
  for (const SameNameCase& c : cases) {
    EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(SameNameIgnoringCase(c.b, c.a), c.same) << c.b << " vs " << c.a;
  }
}

// ---- ResolveIgnoringCase ----

class ResolveTest : public testing::Test {
 protected:
  void SetUp() override {
    // The tree needs a file system that tells case apart. On one that does not, the three
    // spellings of abc_03.raw would be a single file, and the folder MUSIC and the file music
    // could not stand side by side.
    test::BuildTree(dir_, {
                              File("MUSIC/ABC/Abc_01.RAW", "1"),
                              File("MUSIC/ABC/abc_02.raw", "2"),
                              File("MUSIC/ABC/ABC_02.raw", "2 upper"),
                              File("MUSIC/ABC/Abc_03.raw", "3 mixed"),
                              File("MUSIC/ABC/ABC_03.RAW", "3 upper"),
                              File("MUSIC/ABC/aBc_03.raw", "3 other"),
                              File("MUSIC/ABC/abc_\xe9\xff.raw", "bytes"),
                              File("MUSIC/\xc3\x84"
                                   "BC/x.raw",
                                   "umlaut"),  // ÄBC
                              File("plain", "p"),
                              File("music", "a file, not the folder"),
                          });
  }
  // An error from the resolver passes straight through, so failing cases wrap this call in CodeOf.
  std::string Resolve(const std::string& relative) {
    return ResolveIgnoringCase(dir_.path(), relative);
  }
  test::TempDir dir_;
};

TEST_F(ResolveTest, FindsEachComponentIgnoringCase) {
  // For "music/abc/abc_03.raw" no entry has that exact name. Of the three that match, aBc_03.raw
  // drops out at the first byte, and then 'B' (0x42) beats 'b' (0x62), which leaves ABC_03.RAW
  // before Abc_03.raw. The results carry the spelling on disk, not the one asked for.
  const std::map<std::string, std::string> cases = {
      {"music/abc/abc_01.raw", "MUSIC/ABC/Abc_01.RAW"},
      {"Music/Abc/ABC_01.raw", "MUSIC/ABC/Abc_01.RAW"},
      {"MUSIC/ABC/Abc_01.RAW", "MUSIC/ABC/Abc_01.RAW"},
      // An exact name wins over the others that differ only in case.
      {"music/abc/abc_02.raw", "MUSIC/ABC/abc_02.raw"},
      {"music/abc/ABC_02.raw", "MUSIC/ABC/ABC_02.raw"},
      // Without one, the smallest by bytes: 'A' (0x41) before 'a' (0x61).
      {"music/abc/abc_03.raw", "MUSIC/ABC/ABC_03.RAW"},
      {"music/abc/abc_\xe9\xff.raw", "MUSIC/ABC/abc_\xe9\xff.raw"},
      {"music/\xc3\xa4"
       "bc/X.RAW",
       "MUSIC/\xc3\x84"
       "BC/x.raw"},
      {"PLAIN", "plain"},
      // "music" the file is no folder: the path goes on through the folder MUSIC.
      {"music", "music"},
  };
  for (const auto& [relative, expected] : cases)
    EXPECT_EQ(Resolve(relative), dir_.At(expected)) << relative;
}

TEST_F(ResolveTest, ChoiceDoesNotDependOnEnumerationOrder) {
  // The same three names created in the opposite order give the same answer.
  test::TempDir other;
  // A resolver that took the first match the system happens to list could pass for one order of
  // creation and fail for the other.
  test::BuildTree(other, {File("aBc_03.raw"), File("ABC_03.RAW"), File("Abc_03.raw")});
  EXPECT_EQ(ResolveIgnoringCase(other.path(), "abc_03.raw"), other.At("ABC_03.RAW"));
}

TEST_F(ResolveTest, ReportsWhatIsMissingOrInvalid) {
  // A name missing at the end of the path is kFileNotFound, while one missing or not a folder on
  // the way is kInvalidFilename. Empty components, "." and ".." are refused, not simplified, even
  // where the simplified path exists. The row with a NUL states its length, 20 bytes of path plus
  // the NUL and 'x', because the string would otherwise end at the NUL and name an existing file.
  const std::map<std::string, int> cases = {
      {"music/abc/abc_09.raw", file_code::kFileNotFound},
      {"music/zzz/zzz_01.raw", file_code::kInvalidFilename},
      {"nothing/abc/abc_01.raw", file_code::kInvalidFilename},
      {"missing", file_code::kFileNotFound},
      {"plain/x", file_code::kInvalidFilename},  // a file on the way is no folder
      {"music/abc/abc_01.raw/x", file_code::kInvalidFilename},
      {"", file_code::kInvalidFilename},
      {"music//abc_01.raw", file_code::kInvalidFilename},
      {"/music/abc/abc_01.raw", file_code::kInvalidFilename},
      {"music/abc/", file_code::kInvalidFilename},
      {"music/./abc/abc_01.raw", file_code::kInvalidFilename},
      {"music/../MUSIC/abc/abc_01.raw", file_code::kInvalidFilename},
      {"..", file_code::kInvalidFilename},
      {std::string("music/abc/abc_01.raw\0x", 22), file_code::kInvalidFilename},
  };
  for (const auto& [relative, code] : cases)
    EXPECT_EQ(CodeOf([&] { Resolve(relative); }), code) << relative;
}

TEST_F(ResolveTest, FolderVariantWantsAFolderAtTheEnd) {
  // The file "music" matches exactly but is no folder, so the answer is MUSIC. Resolve gives the
  // file for the same name.
  EXPECT_EQ(ResolveFolderIgnoringCase(dir_.path(), "music"), dir_.At("MUSIC"));
  EXPECT_EQ(ResolveFolderIgnoringCase(dir_.path(), "Music/abc"), dir_.At("MUSIC/ABC"));
  EXPECT_EQ(CodeOf([&] { ResolveFolderIgnoringCase(dir_.path(), "plain"); }),
            file_code::kInvalidFilename);
  // A missing last name is kInvalidFilename here, where the file variant reports kFileNotFound.
  EXPECT_EQ(CodeOf([&] { ResolveFolderIgnoringCase(dir_.path(), "gone"); }),
            file_code::kInvalidFilename);
}

TEST_F(ResolveTest, FollowsLinksToFolders) {
  test::BuildTree(dir_, {Link("MUSIC/xyz", "ABC"), Link("MUSIC/self", "self")});
  // The result keeps the link's own name, xyz, and does not replace it with its target ABC.
  EXPECT_EQ(Resolve("music/XYZ/abc_01.raw"), dir_.At("MUSIC/xyz/Abc_01.RAW"));
  EXPECT_EQ(CodeOf([&] { Resolve("music/self/x.raw"); }), file_code::kInvalidFilename);
}

TEST_F(ResolveTest, FolderThatCannotBeSearchedIsAccessDenied) {
  chmod(dir_.At("MUSIC/ABC").c_str(), 0);
  // Only the way down to MUSIC is opened. ABC keeps mode 0, so the refusal comes from the folder
  // under test.
  test::OpenPathToOthers(dir_.At("MUSIC"));
  const std::string base = dir_.path();
  EXPECT_EQ(test::RunUnprivileged(
                [&] { return CodeOf([&] { ResolveIgnoringCase(base, "MUSIC/ABC/Abc_01.RAW"); }); }),
            file_code::kAccessDenied);
}

// ---- ReadOnlyFile ----

class ReadOnlyFileTest : public testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(ReadOnlyFileTest, SizesAndReads) {
  // The length is given because the contents hold a NUL, where a plain C string would stop after
  // two bytes.
  const std::string contents("ab\0cd\xff", 6);
  const std::string path = dir_.WriteFile("track.raw", contents);
  ReadOnlyFile file(path);
  EXPECT_EQ(file.Size(), 6u);
  char buffer[6];
  file.ReadExactly(buffer, 4);
  // The second read goes on where the first stopped: 4 bytes and then 2 make up all 6.
  file.ReadExactly(buffer + 4, 2);
  EXPECT_EQ(std::string(buffer, 6), contents);
  // At the end of the file a read of no bytes must still succeed, as nothing is missing.
  file.ReadExactly(buffer, 0);
}

TEST_F(ReadOnlyFileTest, ShortReadIsReadBeyondEnd) {
  const std::string path = dir_.WriteFile("short.raw", "abc");
  ReadOnlyFile file(path);
  char buffer[8];
  // The file holds 3 bytes and 4 are asked for: a partial read counts as a failure, not as a
  // shorter result.
  EXPECT_EQ(CodeOf([&] { file.ReadExactly(buffer, 4); }), file_code::kReadBeyondEnd);
  ReadOnlyFile empty(dir_.WriteFile("empty.raw", ""));
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_EQ(CodeOf([&] { empty.ReadExactly(buffer, 1); }), file_code::kReadBeyondEnd);
}

TEST_F(ReadOnlyFileTest, OnlyRegularFilesOpen) {
  test::BuildTree(dir_, {Folder("folder"), Fifo("fifo.raw"), Link("dangling.raw", "gone"),
                         Link("link.raw", "real.raw"), File("real.raw", "12345")});
  // Links are followed, so link.raw opens and dangling.raw is missing. A missing folder on the way
  // gives kFileNotFound here, unlike in ResolveIgnoringCase, but a file used as a folder still
  // gives kInvalidFilename.
  const std::map<std::string, int> cases = {
      {dir_.At("folder"), file_code::kAccessDenied},
      // A FIFO with no writer would block a plain open (and a read) for ever.
      {dir_.At("fifo.raw"), file_code::kNotAFile},
      {"/dev/null", file_code::kNotAFile},
      {dir_.At("missing.raw"), file_code::kFileNotFound},
      {dir_.At("dangling.raw"), file_code::kFileNotFound},
      {dir_.At("nofolder/x.raw"), file_code::kFileNotFound},
      {dir_.At("real.raw/x"), file_code::kInvalidFilename},
      {dir_.At("link.raw"), 0},
  };
  for (const auto& [path, code] : cases)
    EXPECT_EQ(CodeOf([&] { ReadOnlyFile file(path); }), code) << path;
}

TEST_F(ReadOnlyFileTest, SocketIsNotAFile) {
  const std::string path = dir_.At("socket.raw");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less leaves room for the terminating NUL, which the zeroed address supplies after the
  // copied path.
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::copy(path.begin(), path.end(), address.sun_path);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // Linux refuses to open a socket by its path with ENXIO, so this outcome comes from a failed
  // open, unlike that of /dev/null, which opens.
  EXPECT_EQ(CodeOf([&] { ReadOnlyFile file(path); }), file_code::kNotAFile);
  close(listener);
}

TEST_F(ReadOnlyFileTest, UnreadableFileIsAccessDenied) {
  const std::string path = dir_.WriteFile("locked.raw", "x");
  chmod(path.c_str(), 0);
  test::OpenPathToOthers(dir_.path());
  EXPECT_EQ(test::RunUnprivileged([&] { return CodeOf([&] { ReadOnlyFile file(path); }); }),
            file_code::kAccessDenied);
}

// Counts this process's open descriptors through Linux's /proc. Should the scan itself hold one,
// it is in both counts compared, so only the difference between two calls means anything.
int OpenDescriptors() {
  return static_cast<int>(test::ReaddirNames("/proc/self/fd").size());
}

TEST_F(ReadOnlyFileTest, ClosesItsFileInEveryCase) {
  const std::string path = dir_.WriteFile("track.raw", "abcd");
  test::BuildTree(dir_, {Fifo("fifo.raw")});
  const int before = OpenDescriptors();
  // Each round covers a normal close, a FIFO refused while opening, the same through
  // ReadWholeFile, and a read that fails on an open file. When a constructor throws, the object's
  // own destructor does not run, so the refused FIFO needs its descriptor released separately. One
  // leak per round would raise the count by 100.
  for (int i = 0; i < 100; ++i) {
    { ReadOnlyFile file(path); }
    CodeOf([&] { ReadOnlyFile file(dir_.At("fifo.raw")); });
    CodeOf([&] { ReadWholeFile(dir_.At("fifo.raw")); });
    CodeOf([&] {
      ReadOnlyFile file(path);
      char buffer[8];
      file.ReadExactly(buffer, 8);
    });
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(ReadOnlyFileTest, TooManyOpenFiles) {
  const std::string path = dir_.WriteFile("track.raw", "abcd");
  rlimit former;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &former), 0);
  rlimit lowered = former;
  // Only the soft limit goes down, to 64 at most. The hard limit stays, so the former value can be
  // set again without privileges.
  lowered.rlim_cur = std::min<rlim_t>(former.rlim_cur, 64);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> held;
  // Takes every descriptor left, until open fails; the failed result is not kept.
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
  // The code is stored and checked only after the descriptors and the limit are restored, so a
  // failed check cannot leave later tests without descriptors.
  const int code = CodeOf([&] { ReadOnlyFile file(path); });
  for (int fd : held) close(fd);
  setrlimit(RLIMIT_NOFILE, &former);
  EXPECT_EQ(code, file_code::kTooManyOpenFiles);
}

TEST_F(ReadOnlyFileTest, ReadWholeFile) {
  // 100003 bytes with a NUL near the start: a reader that stopped at the NUL or at a small
  // buffer's end would return less.
  const std::string contents = std::string("x\0y", 3) + std::string(100000, 'z');
  EXPECT_EQ(ReadWholeFile(dir_.WriteFile("list.txt", contents)), contents);
  EXPECT_EQ(ReadWholeFile(dir_.WriteFile("empty.txt", "")), "");
  EXPECT_EQ(CodeOf([&] { ReadWholeFile(dir_.At("missing.txt")); }), file_code::kFileNotFound);
  EXPECT_EQ(CodeOf([&] { ReadWholeFile(dir_.path()); }), file_code::kAccessDenied);
}

// ---- CurrentFolder ----

TEST(CurrentFolder, IsTheProcessesFolder) {
  test::TempDir dir;
  const std::string former = CurrentFolder();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string now = CurrentFolder();
  // The process goes back before any check on the result, and before the temporary folder is
  // removed at the end of the test.
  ASSERT_EQ(chdir(former.c_str()), 0);
  // The system reports the current folder with links resolved, so the temporary path has to be
  // resolved too before they can be compared.
  EXPECT_EQ(now, test::RealPath(dir.path()));
  EXPECT_EQ(CurrentFolder(), former);
}

}  // namespace
}  // namespace orvane::fs
