// The Win32 file system layer: names in any case and any script through the wide API, and the
// system's error codes as the file codes the error display knows.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows_error.h"
#include "support/file_error_code.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using test::CodeOf;

// The name becomes the last part of the test's name, so it must be unique among the rows and made
// of letters, digits or underscores, as GoogleTest requires.
struct ErrorCase {
  const char* name;
  unsigned long error;
  int code;
};

class WindowsErrorCode : public testing::TestWithParam<ErrorCase> {};

// An error without a file code keeps its number, as 32 does, unless the display already uses that
// number for something else. Then 1000 is added: 100 becomes 1100 and 106 becomes 1106, so neither
// is shown as a read beyond the end or an invalid number.
INSTANTIATE_TEST_SUITE_P(
    Errors, WindowsErrorCode,
    testing::Values(
        ErrorCase{"FileNotFound", ERROR_FILE_NOT_FOUND, file_code::kFileNotFound},
        ErrorCase{"PathNotFound", ERROR_PATH_NOT_FOUND, file_code::kInvalidFilename},
        ErrorCase{"InvalidName", ERROR_INVALID_NAME, file_code::kInvalidFilename},
        ErrorCase{"NameTooLong", ERROR_FILENAME_EXCED_RANGE, file_code::kInvalidFilename},
        ErrorCase{"TooManyOpenFiles", ERROR_TOO_MANY_OPEN_FILES, file_code::kTooManyOpenFiles},
        ErrorCase{"AccessDenied", ERROR_ACCESS_DENIED, file_code::kAccessDenied},
        ErrorCase{"WriteProtected", ERROR_WRITE_PROTECT, file_code::kAccessDenied},
        ErrorCase{"EndOfFile", ERROR_HANDLE_EOF, file_code::kReadBeyondEnd},
        ErrorCase{"DiskFull", ERROR_DISK_FULL, file_code::kDiskFull},
        ErrorCase{"HandleDiskFull", ERROR_HANDLE_DISK_FULL, file_code::kDiskFull},
        // Others keep their number, moved away from the display's own codes.
        ErrorCase{"SharingViolation", ERROR_SHARING_VIOLATION, 32},
        ErrorCase{"CollidesWithReadBeyondEnd", 100, 1100},
        ErrorCase{"CollidesWithInvalidNumericInput", 106, 1106}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WindowsErrorCode, IsTheFileCodeShown) {
  EXPECT_EQ(FileCodeFromWindowsError(GetParam().error), GetParam().code);
}

// GoogleTest makes a new fixture for each test, so each one, and each row of a parameterized one,
// starts with its own folder.
class WindowsFileSystem : public testing::Test {
 protected:
  test::TempDir temp_;
};

TEST_F(WindowsFileSystem, ResolvesEachComponentInAnyCaseAsTheFileSystemSpellsIt) {
  // The spelling given here is the one the results must carry, whatever case the request uses.
  temp_.WriteFile("Music/Abc/Abc_01.raw", "1234");
  EXPECT_EQ(fs::ResolveIgnoringCase(temp_.path(), "MUSIC/abc/ABC_01.RAW"),
            temp_.At("Music/Abc/Abc_01.raw"));
  EXPECT_EQ(fs::ResolveFolderIgnoringCase(temp_.path(), "music/ABC"), temp_.At("Music/Abc"));
  EXPECT_EQ(fs::ReadWholeFile(fs::ResolveIgnoringCase(temp_.path(), "music/abc/abc_01.raw")),
            "1234");
}

// The relative path is resolved against a folder that holds only Music/abc/abc_01.raw, and the
// code is the error expected.
struct ResolveCase {
  const char* name;
  const char* relative;
  int code;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time, next to the one from WindowsFileSystem.
class WindowsResolveFailure : public WindowsFileSystem,
                              public testing::WithParamInterface<ResolveCase> {};

// What a play list may name that the system would read as another path, or that is not there.
INSTANTIATE_TEST_SUITE_P(
    Names, WindowsResolveFailure,
    testing::Values(
        ResolveCase{"MissingFile", "Music/abc/abc_02.raw", file_code::kFileNotFound},
        ResolveCase{"MissingFolder", "Music/xyz/xyz_01.raw", file_code::kInvalidFilename},
        ResolveCase{"FileAsFolder", "Music/abc/abc_01.raw/x", file_code::kInvalidFilename},
        ResolveCase{"Backslash", "Music/abc\\abc_01.raw", file_code::kInvalidFilename},
        ResolveCase{"BackslashUpward", "Music/abc/..\\abc\\abc_01.raw",
                    file_code::kInvalidFilename},
        ResolveCase{"DriveColon", "Music/C:abc_01.raw", file_code::kInvalidFilename},
        ResolveCase{"StreamColon", "Music/abc/abc_01.raw:x", file_code::kInvalidFilename},
        ResolveCase{"Wildcard", "Music/abc/abc_0?.raw", file_code::kInvalidFilename},
        ResolveCase{"Star", "Music/abc/*", file_code::kInvalidFilename},
        ResolveCase{"TrailingDot", "Music/abc./abc_01.raw", file_code::kInvalidFilename},
        ResolveCase{"TrailingSpace", "Music/abc /abc_01.raw", file_code::kInvalidFilename},
        ResolveCase{"DotDot", "Music/../Music/abc/abc_01.raw", file_code::kInvalidFilename},
        ResolveCase{"Empty", "Music//abc_01.raw", file_code::kInvalidFilename}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WindowsResolveFailure, FailsWithItsCode) {
  // The file has to exist so that a rejected name fails for its form and not for want of a file.
  // Windows drops a trailing dot or space, for example, so "Music/abc./abc_01.raw" would otherwise
  // reach this very file.
  temp_.WriteFile("Music/abc/abc_01.raw", "1234");
  EXPECT_EQ(CodeOf([&] { fs::ResolveIgnoringCase(temp_.path(), GetParam().relative); }),
            GetParam().code);
}

TEST_F(WindowsFileSystem, NamesInAnyScriptAreListedAndReadAsUtf8) {
  const std::vector<std::string> names = {
      "\xc3\xb1"
      "and\xc3\xba_01.raw",            // ñandú
      "\xd0\xbc\xd1\x83\xd0\xb7.raw",  // муз
      "\xe9\x9f\xb3\xe6\xa5\xbd.raw",  // 音楽
      "\xf0\x9f\x8e\xb5.raw"};         // 🎵
  // Each file holds its own name as contents, so reading it back shows that the path led to that
  // file and not to another.
  for (const std::string& name : names) temp_.WriteFile("Music/grp/" + name, name);
  std::vector<std::string> listed;
  for (const fs::DirEntry& entry : fs::ListFolder(temp_.At("Music/grp"))) {
    EXPECT_FALSE(entry.isFolder);
    listed.push_back(entry.name);
  }
  // Both lists are sorted by bytes, which leaves the listing's own order out of this test.
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(listed, sorted);
  for (const std::string& name : names)
    EXPECT_EQ(fs::ReadWholeFile(temp_.At("Music/grp/" + name)), name);
  // Case is matched beyond ASCII too: Ñ and ñ, М and м.
  EXPECT_TRUE(
      fs::SameNameIgnoringCase("\xc3\x91"
                               "AND\xc3\x9a_01",
                               "\xc3\xb1"
                               "and\xc3\xba_01"));
  // Folding has to work on characters, not bytes: У is D0 A3 and у is D1 83, so even the first
  // byte changes with the case.
  EXPECT_EQ(fs::FoldedName("\xd0\x9c\xd0\xa3\xd0\x97"), fs::FoldedName("\xd0\xbc\xd1\x83\xd0\xb7"));
  EXPECT_FALSE(fs::SameNameIgnoringCase("abc_01", "abc_02"));
}

TEST_F(WindowsFileSystem, ListsFoldersAsFoldersAndLeavesOutDotEntries) {
  temp_.MakeFolder("Music/abc");
  temp_.WriteFile("Music/readme.txt", "");
  std::vector<fs::DirEntry> entries = fs::ListFolder(temp_.At("Music"));
  // Sorting by name fixes which entry is at which index for the checks below.
  std::sort(entries.begin(), entries.end(),
            [](const fs::DirEntry& a, const fs::DirEntry& b) { return a.name < b.name; });
  // Exactly two entries also means that "." and ".." were left out. The check is fatal because the
  // lines after it index the list.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "abc");
  EXPECT_TRUE(entries[0].isFolder);
  EXPECT_EQ(entries[1].name, "readme.txt");
  EXPECT_FALSE(entries[1].isFolder);
  EXPECT_TRUE(fs::ListFolder(temp_.At("nowhere")).empty());
}

TEST_F(WindowsFileSystem, ReadOnlyFileTakesOnlyFilesOnDisk) {
  const std::string file = temp_.WriteFile("abc_01.raw", "123456");
  fs::ReadOnlyFile open(file);
  EXPECT_EQ(open.Size(), 6u);
  char bytes[8];
  // This leaves 2 of the 6 bytes, so the next request for 4 runs past the end although the buffer
  // has room.
  open.ReadExactly(bytes, 4);
  EXPECT_EQ(CodeOf([&] { open.ReadExactly(bytes, 4); }), file_code::kReadBeyondEnd);

  EXPECT_EQ(CodeOf([&] { fs::ReadOnlyFile{temp_.At("missing.raw")}; }), file_code::kFileNotFound);
  // Windows tells a missing folder from a missing file, so this is kInvalidFilename, while the
  // line above, with its folder present, gives kFileNotFound.
  EXPECT_EQ(CodeOf([&] { fs::ReadOnlyFile{temp_.At("missing/abc.raw")}; }),
            file_code::kInvalidFilename);
  EXPECT_EQ(CodeOf([&] { fs::ReadOnlyFile{temp_.MakeFolder("folder")}; }),
            file_code::kAccessDenied);
  // A device's name is a device in every folder: no file to read.
  EXPECT_EQ(CodeOf([&] { fs::ReadOnlyFile{temp_.At("NUL")}; }), file_code::kAccessDenied);
}

TEST_F(WindowsFileSystem, FolderOfKeepsTheRootOfADrive) {
  EXPECT_EQ(fs::FolderOf("C:/Games/list.txt"), "C:/Games");
  EXPECT_EQ(fs::FolderOf("C:\\Games\\list.txt"), "C:\\Games");
  // The slash stays because "C:" alone means the current folder of that drive, not its root.
  EXPECT_EQ(fs::FolderOf("C:/list.txt"), "C:/");
  // A name without a folder gives ".", which still works as a folder to join names to.
  EXPECT_EQ(fs::FolderOf("list.txt"), ".");
  // The root already ends in a slash, so Join must not add a second one.
  EXPECT_EQ(fs::Join("C:/", "list.txt"), "C:/list.txt");
}

}  // namespace
}  // namespace orvane
