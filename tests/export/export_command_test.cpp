// `orvane-player --export`, the real program run as a child: what it writes, what it says on
// standard error (on a terminal and off one), and its exit status.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/identified_tracks.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace stdfs = std::filesystem;
using test::FilesBelow;

struct Ended {
  int status;
  std::string errors;
  std::string output;
};

Ended RunPlayer(const std::vector<std::string>& args) {
  test::ChildProcess child(ORVANE_PLAYER, args);
  EXPECT_TRUE(child.started());
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (child.Running() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return {child.ExitCode().value_or(-1), child.Errors(), child.Output()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Decoded(const std::string& flac, const test::TempDir& scratch) {
  const std::string out = scratch.At("decoded.raw");
  const std::string command =
      "flac -d -s -f --force-raw-format --endian=little --sign=signed -o '" + out + "' '" + flac +
      "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return test::ReadBinaryFile(out);
}

bool IsTemporary(const std::string& file) {
  return file.find(".part") != std::string::npos;
}

class ExportCommandTest : public testing::Test {
 protected:
  // 40 tracks of 30 s: an export long enough to stop in the middle.
  void WriteLongGroup() {
    for (int i = 1; i <= 40; ++i) {
      const std::string name = "lng_" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      test::WriteIdentifiedTrack(game.path(), name, {i + 10, 4 * 22050 * 30});
    }
  }

  ExportCommandTest() {
    for (const auto& [name, track] : kTracks) test::WriteIdentifiedTrack(game.path(), name, track);
  }
  const std::vector<std::pair<std::string, test::IdentifiedTrack>> kTracks = {
      {"abc_01", {1, 4 * 3000 + 1}}, {"abc_02", {2, 4 * 2000}}, {"xyz_01", {3, 4 * 1000 + 3}}};
  test::TempDir game;
  test::TempDir out;
  test::TempDir scratch;
  std::string to = out.At("songs");
};

TEST_F(ExportCommandTest, ExportsTheLibraryTaggedAndExactWithNothingButErrorsOffATerminal) {
  const Ended first = RunPlayer({"--export", to, game.path()});
  EXPECT_EQ(first.status, 0) << first.errors;
  EXPECT_EQ(first.errors, "");
  EXPECT_EQ(first.output, "");
  EXPECT_EQ(FilesBelow(to),
            (std::vector<std::string>{"abc/abc_01.flac", "abc/abc_02.flac", "xyz/xyz_01.flac"}));
  for (const auto& [name, track] : kTracks) {
    SCOPED_TRACE(name);
    const std::string file = to + "/" + name.substr(0, 3) + "/" + name + ".flac";
    EXPECT_EQ(Decoded(file, scratch),
              test::IdentifiedTrackBytes(track.id, test::WholeFrames(track.byteLength) * 4));
  }
  const std::string tags = scratch.At("tags.txt");
  ASSERT_EQ(std::system(("metaflac --list '" + to + "/abc/abc_02.flac' >'" + tags + "'").c_str()),
            0);
  const std::string listed = test::ReadBinaryFile(tags);
  for (const char* line : {"title=abc_02", "album=Orvane soundtrack: abc", "tracknumber=",
                           "genre=Soundtrack", "REPLAYGAIN_TRACK_PEAK=", "REPLAYGAIN_ALBUM_PEAK="})
    EXPECT_NE(listed.find(line), std::string::npos) << line << " in\n" << listed;

  // Again: every file is there, each failure is named once, nothing is replaced.
  const auto before = stdfs::last_write_time(to + "/abc/abc_01.flac");
  const Ended again = RunPlayer({"--export", to, "--format", "flac", game.path()});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(Lines(again.errors),
            (std::vector<std::string>{"orvane-player: abc/abc_01.flac: exists already",
                                      "orvane-player: abc/abc_02.flac: exists already",
                                      "orvane-player: xyz/xyz_01.flac: exists already",
                                      "orvane-player: --force replaces files that exist already"}));
  EXPECT_EQ(stdfs::last_write_time(to + "/abc/abc_01.flac"), before);
  const Ended forced = RunPlayer({"--export", to, "--force", game.path()});
  EXPECT_EQ(forced.status, 0) << forced.errors;
}

TEST_F(ExportCommandTest, AListWithAMissingTrackWritesTheRestAndNamesItOnce) {
  const std::string list = out.WriteFile("list.txt", "xyz_01\r\nabc_09\r\nabc_01\r\n");
  for (const std::string format : {"wav", "opus"}) {
    SCOPED_TRACE(format);
    const std::string folder = to + "/" + format;
    const Ended run =
        RunPlayer({"--export", folder, "--list", list, "--format", format, game.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.errors), std::vector<std::string>{"orvane-player: 02 abc_09." + format +
                                                          ": track abc_09: File not found"});
    // The play list, named as the list's file, has the files that are there.
    EXPECT_EQ(FilesBelow(folder), (std::vector<std::string>{"01 xyz_01." + format,
                                                            "03 abc_01." + format, "list.m3u8"}));
    EXPECT_EQ(test::ReadBinaryFile(folder + "/list.m3u8"),
              "#EXTM3U\n01 xyz_01." + format + "\n03 abc_01." + format + "\n");
  }
}

TEST_F(ExportCommandTest, BadArgumentsExitWithTwoAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--export", to, "--format", "mp3", game.path()},
       "orvane-player: unknown format 'mp3' (flac, wav or opus)\n"},
      {{"--export", to, "--list", out.At("none.txt"), game.path()},
       "orvane-player: cannot read the play list '" + out.At("none.txt") + "': File not found\n"},
      {{"--list", out.At("none.txt"), game.path()},
       "orvane-player: option '--list' is for an export, with --export DIR\n"},
  };
  for (const Case& c : cases) {
    const Ended run = RunPlayer(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, c.error);
  }
  EXPECT_FALSE(stdfs::exists(to));
}

// On a terminal the progress line is rewritten in place and ends with a line break.
TEST_F(ExportCommandTest, ShowsItsProgressOnATerminal) {
  const std::string typescript = scratch.At("typescript");
  const std::string command = "script -qfec \"'" + std::string(ORVANE_PLAYER) + "' --export '" +
                              to + "' '" + game.path() + "'\" '" + typescript + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string shown = test::ReadBinaryFile(typescript);
  EXPECT_NE(shown.find("\rExporting: 3 of 3 files, 100%"), std::string::npos) << shown;
  EXPECT_EQ(FilesBelow(to).size(), 3u);
}

// Interrupted, it removes what it had not finished, and says so.
TEST_F(ExportCommandTest, AnInterruptedExportLeavesOnlyWholeFiles) {
  WriteLongGroup();
  test::ChildProcess child(ORVANE_PLAYER, {"--export", to, game.path()});
  // Once the first files are being written.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (FilesBelow(to).empty() && child.Running() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(child.pid(), SIGINT);
  while (child.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(child.ExitCode().has_value());
  const std::vector<std::string> left = FilesBelow(to);
  if (child.ExitCode() == 0) GTEST_SKIP() << "the export was done before it could be interrupted";
  EXPECT_EQ(child.ExitCode(), 1);
  EXPECT_NE(child.Errors().find("interrupted: the files not finished were removed"),
            std::string::npos)
      << child.Errors();
  EXPECT_LT(left.size(), 43u);
  for (const std::string& file : left) EXPECT_EQ(file.find(".part"), std::string::npos) << file;
}

// An export killed outright cannot remove its temporary files; the next one into the same
// folder does, whether it replaces the finished files or not.
TEST_F(ExportCommandTest, WhatAKilledExportLeftIsRemovedByTheNextOne) {
  WriteLongGroup();
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force" : "without --force");
    stdfs::remove_all(to);
    {
      test::ChildProcess child(ORVANE_PLAYER, {"--export", to, game.path()});
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      const auto writing = [&] {
        const std::vector<std::string> files = FilesBelow(to);
        return std::count_if(files.begin(), files.end(), IsTemporary) >= 2;
      };
      while (!writing() && child.Running() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      kill(child.pid(), SIGKILL);
      while (child.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> left = FilesBelow(to);
    left.erase(std::remove_if(left.begin(), left.end(), [](auto& f) { return !IsTemporary(f); }),
               left.end());
    if (left.empty()) GTEST_SKIP() << "the export was done before it could be killed";
    // A file is taken for a leftover once unchanged for a while (ten seconds): these were
    // written a minute ago.
    for (const std::string& file : left)
      stdfs::last_write_time(to + "/" + file,
                             stdfs::file_time_type::clock::now() - std::chrono::minutes(1));

    std::vector<std::string> args = {"--export", to, game.path()};
    if (force) args.insert(args.begin(), "--force");
    const Ended again = RunPlayer(args);
    // Without --force, a file the killed run had finished is "exists already".
    if (force) {
      EXPECT_EQ(again.status, 0) << again.errors;
    }
    for (const std::string& file : FilesBelow(to)) EXPECT_FALSE(IsTemporary(file)) << file;
    EXPECT_EQ(FilesBelow(to).size(), 43u);
  }
}

}  // namespace
}  // namespace orvane
