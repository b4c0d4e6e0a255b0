// Exports whose finished file cannot be made durable, and a file that appears under a target's
// name while the export runs. The sync of each finished file is wrapped at link time, so a test
// can make it fail for one file, or act just before the file is put in place; every other call
// goes straight through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "export/exporter.h"
#include "library/audio_format.h"
#include "platform/file_error.h"
#include "support/identified_tracks.h"
#include "support/temp_dir.h"
#include "texts/export_texts.h"
#include "texts/failure_texts.h"

namespace {

// What the wrapped sync does for a file whose path holds `marker` (none: nothing).
struct SyncFault {
  std::mutex mutex;
  std::string marker;
  int failWith = 0;       // fails with this errno
  std::string appearAt;   // else puts a file of someone else's at this path first
  std::string appearing;  // with these contents
  int hits = 0;
};

SyncFault& Fault() {
  static SyncFault fault;
  return fault;
}

std::string PathOf(int fd) {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

extern "C" int __real_fdatasync(int fd);
extern "C" int __wrap_fdatasync(int fd) {
  SyncFault& fault = Fault();
  {
    std::lock_guard lock(fault.mutex);
    if (!fault.marker.empty() && PathOf(fd).find(fault.marker) != std::string::npos) {
      ++fault.hits;
      if (fault.failWith != 0) {
        errno = fault.failWith;
        return -1;
      }
      if (!fault.appearAt.empty()) {
        std::FILE* file = std::fopen(fault.appearAt.c_str(), "wb");
        if (file != nullptr) {
          std::fwrite(fault.appearing.data(), 1, fault.appearing.size(), file);
          std::fclose(file);
        }
      }
    }
  }
  return __real_fdatasync(fd);
}

namespace orvane {
namespace {

class ExportFaultTest : public testing::Test {
 protected:
  ExportFaultTest() {
    for (int id = 1; id <= 3; ++id)
      test::WriteIdentifiedTrack(game.path(), "abc_0" + std::to_string(id),
                                 {id, kBytesPerSecond / 2 + 4u * id});
  }
  ~ExportFaultTest() override {
    std::lock_guard lock(Fault().mutex);
    Fault().marker.clear();
    Fault().failWith = 0;
    Fault().appearAt.clear();
    Fault().hits = 0;
  }

  ExportResult Exported() {
    Export run(GameFolder(game.path()),
               PlanListFiles({"abc_01", "abc_02", "abc_03"}, ExportFormat::kWav, "list"),
               {destination, ExistingFiles::kFail});
    return run.Wait();
  }

  // The files left in the destination, hidden ones too.
  std::vector<std::string> Left() const {
    std::vector<std::string> files = test::FilesBelow(destination);
    std::sort(files.begin(), files.end());
    return files;
  }

  test::TempDir game;
  test::TempDir out;
  std::string destination = out.At("export");
};

int CodeOf(int err) {
  try {
    ThrowErrno(err);
  } catch (const FileError& error) {
    return error.code();
  }
  return 0;
}

// The disk fails the sync of one finished file: that file fails with the disk's error and
// nothing is left under its name or beside it; the others are written.
TEST_F(ExportFaultTest, AFileWhoseSyncFailsFailsWithTheErrorAndLeavesNothing) {
  {
    std::lock_guard lock(Fault().mutex);
    Fault().marker = "abc_02";
    Fault().failWith = EIO;
  }
  const ExportResult result = Exported();
  EXPECT_EQ(Fault().hits, 1);
  EXPECT_EQ(result.written, 3u);  // the other two and the list's .m3u8
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].file, "02 abc_02.wav");
  EXPECT_EQ(result.failures[0].failure.code, CodeOf(EIO)) << ExportFailureText(result.failures[0]);
  EXPECT_EQ(Left(), (std::vector<std::string>{"01 abc_01.wav", "03 abc_03.wav", "list.m3u8"}));
}

// A file appears under a target's name after the export looked (another program saves there,
// say): an export not told to replace leaves it as it is, and that file fails as one that
// exists already; nothing of the export's is left beside it.
TEST_F(ExportFaultTest, AFileThatAppearsMeanwhileIsNeverOverwritten) {
  const std::string appeared = destination + "/02 abc_02.wav";
  {
    std::lock_guard lock(Fault().mutex);
    Fault().marker = "abc_02";
    Fault().appearAt = appeared;
    Fault().appearing = "someone else's file";
  }
  const ExportResult result = Exported();
  EXPECT_EQ(Fault().hits, 1);
  EXPECT_EQ(result.written, 3u);  // the other two and the list's .m3u8
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].failure.code, export_code::kExists);
  EXPECT_NE(ExportFailureText(result.failures[0]).find("exists already"), std::string::npos)
      << ExportFailureText(result.failures[0]);
  EXPECT_EQ(test::ReadBinaryFile(appeared), "someone else's file");
  EXPECT_EQ(Left(), (std::vector<std::string>{"01 abc_01.wav", "02 abc_02.wav", "03 abc_03.wav",
                                              "list.m3u8"}));
}

}  // namespace
}  // namespace orvane
