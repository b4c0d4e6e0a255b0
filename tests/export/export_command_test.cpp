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

// What a finished run left behind. The status is the player's exit code, or -1 where the child
// process has none to give; no test here expects -1, so such a run fails its checks.
struct Ended {
  int status;
  std::string errors;
  std::string output;
};

// Runs the player to its end and collects both streams. The child is polled every 10 ms instead of
// being waited for, so that a player that hangs costs a test at most a minute in this loop.
Ended RunPlayer(const std::vector<std::string>& args) {
  test::ChildProcess child(ORVANE_PLAYER, args);
  EXPECT_TRUE(child.started());
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (child.Running() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return {child.ExitCode().value_or(-1), child.Errors(), child.Output()};
}

// The last line break adds no empty line, and an empty text gives an empty list. A list comparison
// therefore also checks that nothing more was printed than the lines named.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Unpacks to headerless little-endian signed samples, so the result can be compared byte for byte
// with the bytes of the identified tracks. -f lets each call overwrite the same decoded.raw. The
// paths stand in single quotes, so they may hold spaces, as "Orvane soundtrack.flac" does, but no
// single quote.
std::string Decoded(const std::string& flac, const test::TempDir& scratch) {
  const std::string out = scratch.At("decoded.raw");
  const std::string command =
      "flac -d -s -f --force-raw-format --endian=little --sign=signed -o '" + out + "' '" + flac +
      "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return test::ReadBinaryFile(out);
}

// True for a name with ".part" anywhere in it, not only at its end.
bool IsTemporary(const std::string& file) {
  return file.find(".part") != std::string::npos;
}

// Gives each test its own game folder with three short tracks, and an output path beside the lists
// it may write. The members are initialised in the order they are declared, and before the
// constructor's body runs: the body needs kTracks and game, and the path in "to" needs out.
class ExportCommandTest : public testing::Test {
 protected:
  // 40 tracks of 30 s: an export long enough to stop in the middle.
  void WriteLongGroup() {
    // The identities run from 11 to 50, clear of the 1 to 3 of the short tracks. Each track has
    // 22050 frames a second of 4 bytes, for 30 s: 2,646,000 bytes.
    for (int i = 1; i <= 40; ++i) {
      const std::string name = "lng_" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      test::WriteIdentifiedTrack(game.path(), name, {i + 10, 4 * 22050 * 30});
    }
  }

  ExportCommandTest() {
    for (const auto& [name, track] : kTracks) test::WriteIdentifiedTrack(game.path(), name, track);
  }
  // Two of the lengths are deliberately uneven: 12001 and 4003 bytes are one and three bytes past
  // a whole number of 4-byte frames. That is why the expected audio is worked out with
  // WholeFrames. The names are in sorted order, which the library export is expected to follow.
  const std::vector<std::pair<std::string, test::IdentifiedTrack>> kTracks = {
      {"abc_01", {1, 4 * 3000 + 1}}, {"abc_02", {2, 4 * 2000}}, {"xyz_01", {3, 4 * 1000 + 3}}};
  test::TempDir game;
  test::TempDir out;
  test::TempDir scratch;
  // Only a path: the fixture does not create the folder, so a test can tell from its existence
  // whether the player wrote anything.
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
    // FLAC is lossless, so the decoded file has to equal the track's whole frames exactly; a
    // single lost or added sample would show.
    EXPECT_EQ(Decoded(file, scratch),
              test::IdentifiedTrackBytes(track.id, test::WholeFrames(track.byteLength) * 4));
  }
  const std::string tags = scratch.At("tags.txt");
  ASSERT_EQ(std::system(("metaflac --list '" + to + "/abc/abc_02.flac' >'" + tags + "'").c_str()),
            0);
  const std::string listed = test::ReadBinaryFile(tags);
  // The keys that end in "=" are looked for without a value; only the title, album and genre are
  // checked in full.
  for (const char* line : {"TITLE=abc_02", "ALBUM=Orvane soundtrack: abc", "TRACKNUMBER=",
                           "GENRE=Soundtrack", "REPLAYGAIN_TRACK_PEAK=", "REPLAYGAIN_ALBUM_PEAK="})
    EXPECT_NE(listed.find(line), std::string::npos) << line << " in\n" << listed;

  // Again: every file is there, each failure is named once, nothing is replaced.
  const auto before = stdfs::last_write_time(to + "/abc/abc_01.flac");
  // Naming flac outright gives the same file names as the first run without --format, so all three
  // files collide.
  const Ended again = RunPlayer({"--export", to, "--format", "flac", game.path()});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(Lines(again.errors),
            (std::vector<std::string>{"orvane-player: abc/abc_01.flac: exists already",
                                      "orvane-player: abc/abc_02.flac: exists already",
                                      "orvane-player: xyz/xyz_01.flac: exists already",
                                      "orvane-player: --force replaces files that exist already"}));
  // An unchanged modification time shows that the file was not written again, which equal contents
  // could not show.
  EXPECT_EQ(stdfs::last_write_time(to + "/abc/abc_01.flac"), before);
  const Ended forced = RunPlayer({"--export", to, "--force", game.path()});
  EXPECT_EQ(forced.status, 0) << forced.errors;
}

TEST_F(ExportCommandTest, AListWithAMissingTrackWritesTheRestAndNamesItOnce) {
  // The missing abc_09 stands between two tracks that exist, so the test sees whether the
  // numbering closes up. It does not: the files are 01 and 03, and the error speaks of 02.
  const std::string list = out.WriteFile("list.txt", "xyz_01\r\nabc_09\r\nabc_01\r\n");
  for (const std::string format : {"wav", "opus"}) {
    SCOPED_TRACE(format);
    // Each format gets a folder of its own, so the second run meets no files or play list of the
    // first.
    const std::string folder = to + "/" + format;
    const Ended run =
        RunPlayer({"--export", folder, "--list", list, "--format", format, game.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.errors), std::vector<std::string>{"orvane-player: 02 abc_09." + format +
                                                          ": track abc_09: File not found"});
    // The play list, named as the list's file, has the files that are there.
    EXPECT_EQ(FilesBelow(folder), (std::vector<std::string>{"01 xyz_01." + format,
                                                            "03 abc_01." + format, "list.m3u8"}));
    // The entries are the exported file names with their numbers, and the lines end in a plain
    // line feed although the list that was read has CR LF.
    EXPECT_EQ(test::ReadBinaryFile(folder + "/list.m3u8"),
              "#EXTM3U\n01 xyz_01." + format + "\n03 abc_01." + format + "\n");
  }
}

// A command line that cannot be carried out ends with status 2, apart from the 1 of an export in
// which some files failed. The whole of standard error is compared, so one message and nothing
// else may appear.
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
  // Checked once after all the cases: a folder created by any of them would still be there.
  EXPECT_FALSE(stdfs::exists(to));
}

// On a terminal the progress line is rewritten in place and ends with a line break.
TEST_F(ExportCommandTest, ShowsItsProgressOnATerminal) {
  const std::string typescript = scratch.At("typescript");
  // script runs the player on a pseudo-terminal and records what it shows in the typescript file.
  // With -e it passes on the player's exit status, which the assertion on system() relies on. The
  // command is in double quotes for the shell, with the paths in single quotes inside.
  const std::string command = "script -qfec \"'" + std::string(ORVANE_PLAYER) + "' --export '" +
                              to + "' '" + game.path() + "'\" '" + typescript + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string shown = test::ReadBinaryFile(typescript);
  // The carriage return in front is part of the check: it takes the cursor back to the start of
  // the line, so that the new text covers the old.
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
  // Listed only after the child has ended, so nothing can still be written or removed while the
  // folder is read.
  const std::vector<std::string> left = FilesBelow(to);
  // A status of 0 means that the export outran the signal. Nothing was interrupted then, so the
  // test is skipped, not failed.
  if (child.ExitCode() == 0) GTEST_SKIP() << "the export was done before it could be interrupted";
  EXPECT_EQ(child.ExitCode(), 1);
  EXPECT_NE(child.Errors().find("interrupted: the files not finished were removed"),
            std::string::npos)
      << child.Errors();
  // The whole library is 40 long tracks and 3 short ones, 43 files; fewer must be left if the
  // export really stopped early.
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
      // Waits for two temporary files at the same moment, so the kill leaves more than one to
      // clear up. The loop below also ends when the child exits or after 30 s, so later code
      // cannot count on two.
      const auto writing = [&] {
        const std::vector<std::string> files = FilesBelow(to);
        return std::count_if(files.begin(), files.end(), IsTemporary) >= 2;
      };
      while (!writing() && child.Running() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // SIGKILL cannot be caught, so the player gets no chance to run any cleaning up of its own.
      kill(child.pid(), SIGKILL);
      while (child.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> left = FilesBelow(to);
    // Keeps the temporary files alone; the finished ones must not have their times changed below.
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
      // Without --force the status depends on how far the killed run came: any file it had
      // finished is now a failure. So it is checked only when replacing is allowed.
      EXPECT_EQ(again.status, 0) << again.errors;
    }
    for (const std::string& file : FilesBelow(to)) EXPECT_FALSE(IsTemporary(file)) << file;
    // All 43 tracks are there in either case, whether finished by the killed run or written by
    // this one.
    EXPECT_EQ(FilesBelow(to).size(), 43u);
  }
}

// --one-file does what the window's choice does: the list (or the whole library, group after
// group) as one gapless file with its CUE sheet, named as the list's file.
TEST_F(ExportCommandTest, OneFileWritesTheListOrTheLibraryAsOneGaplessFile) {
  // The order differs from the library's, so a file that ignored the list would not match the
  // expected audio.
  const std::string list = out.WriteFile("Evening.txt", "xyz_01\r\nabc_02\r\nabc_01\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string stem;
    std::vector<std::string> heard;  // in the file's order
  };
  const Case cases[] = {
      {{"--list", list}, "Evening", {"xyz_01", "abc_02", "abc_01"}},
      {{}, "Orvane soundtrack", {"abc_01", "abc_02", "xyz_01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    // The first case's files would otherwise still be there and spoil the exact listing of the
    // second.
    stdfs::remove_all(to);
    std::vector<std::string> args = {"--export", to, "--one-file"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(game.path());
    const Ended run = RunPlayer(args);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(FilesBelow(to), (std::vector<std::string>{c.stem + ".cue", c.stem + ".flac"}));
    // The expected audio is the tracks' whole frames joined end to end in the order heard. Silence
    // put between two tracks, or frames lost at a join, would make the decoded file differ.
    std::string want;
    for (const std::string& name : c.heard)
      for (const auto& [track, identified] : kTracks)
        if (track == name)
          want += test::IdentifiedTrackBytes(identified.id,
                                             test::WholeFrames(identified.byteLength) * 4);
    EXPECT_EQ(Decoded(to + "/" + c.stem + ".flac", scratch), want);
    const std::string cue = test::ReadBinaryFile(to + "/" + c.stem + ".cue");
    for (const std::string& name : c.heard)
      EXPECT_NE(cue.find("TITLE \"" + name + "\""), std::string::npos) << cue;
  }
}

// --bitrate sets what the Opus encoder aims at; opusinfo measures what it made.
TEST_F(ExportCommandTest, BitrateSetsTheOpusEncodersAim) {
  // Noise, which takes all the bits it is given.
  std::string noise;
  // A fixed start value makes the noise the same on every run. The multiplication may overflow,
  // which for an unsigned 32-bit number simply wraps.
  std::uint32_t state = 1;
  // Three seconds at 22050 frames a second with two samples a frame: 132,300 samples.
  for (int i = 0; i < 22050 * 3 * 2; ++i) {
    state = state * 1664525 + 1013904223;
    // The shift keeps the upper 14 bits, so a sample lies between 0 and 16383 and fits its signed
    // type. The first state is 1015568748, which gives 3874.
    const auto sample = static_cast<std::int16_t>(state >> 18);
    // Low byte first: 3874 is 0x0F22 and is stored as 0x22, 0x0F.
    noise.push_back(static_cast<char>(sample & 0xff));
    noise.push_back(static_cast<char>(sample >> 8));
  }
  game.WriteFile("Music/nse/nse_01.raw", noise);
  // A list of this one track keeps the fixture's other tracks out of the export, and makes the
  // file's name start with 01.
  const std::string list = out.WriteFile("noise.txt", "nse_01\n");
  struct Case {
    std::vector<std::string> bitrate;
    double low, high;  // kbit/s
  };
  // Within a quarter of the aim: the encoder varies the rate with the music.
  const Case cases[] = {{{"--bitrate", "32"}, 24, 40}, {{"--bitrate", "192"}, 144, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitrate.back());
    stdfs::remove_all(to);
    std::vector<std::string> args = {"--export", to, "--format", "opus", "--list", list};
    args.insert(args.end(), c.bitrate.begin(), c.bitrate.end());
    args.push_back(game.path());
    const Ended run = RunPlayer(args);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string info = scratch.At("info.txt");
    ASSERT_EQ(std::system(("opusinfo '" + to + "/01 nse_01.opus' >'" + info + "'").c_str()), 0);
    const std::string text = test::ReadBinaryFile(info);
    const std::size_t at = text.find("w/o overhead: ");
    // The search must have succeeded before the number is read: npos + 14 would wrap round to 13
    // and read from an unrelated place.
    ASSERT_NE(at, std::string::npos) << text;
    // 14 is the length of the label searched for, its last space included; stod then reads the
    // number and stops at the unit after it.
    const double kbits = std::stod(text.substr(at + 14));
    EXPECT_GE(kbits, c.low) << text;
    EXPECT_LE(kbits, c.high) << text;
  }
}

}  // namespace
}  // namespace orvane
