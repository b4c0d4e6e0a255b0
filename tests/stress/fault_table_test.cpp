// Bad input and faults through the plain modules, as one table. Each row states what the user
// gives the program, the message the user is shown for it, and what is left as it was; the
// arrange, act and check steps below each row do exactly that. Rows that need fewer rights
// (root may read anything) or less memory run their act in a child process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "library/library_scan.h"
#include "platform/file_error.h"
#include "playlist/playlist.h"
#include "playlist/playlist_file.h"
#include "stress_support.h"
#include "support/identified_tracks.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "texts/failure_texts.h"
#include "window/error_display.h"

namespace orvane::test {
namespace {

namespace stdfs = std::filesystem;
using Names = std::vector<TrackName>;

// The fixture game folder: group abc with three tracks whose samples identify them, and the
// list the user had built before the faulty operation: abc_01, abc_02.
constexpr std::uint64_t kLength01 = 8820 * 4;      // 0.4 s
// 6615 frames of 4 bytes plus 2 make 26,462 bytes. The total counts the 2 odd bytes, so adding
// abc_02 also shows that a size is taken as it is and not rounded to whole frames.
constexpr std::uint64_t kLength02 = 6615 * 4 + 2;  // 0.3 s and half a frame
constexpr std::uint64_t kLength03 = 4410 * 4;      // 0.2 s
// 35,280 + 26,462 = 61,742 bytes, the total that must still stand after a failed operation.
constexpr std::uint64_t kFormerTotal = kLength01 + kLength02;
// These 24 characters go into secret.raw, beside the Music folder. A row that wrongly reached that
// file would see its total grow by 24, which the exact totals in the checks catch.
constexpr char kSecretBytes[] = "outside the Music folder";

// The state of one row, handed by reference from arrange to act to check. `temp` has to stay the
// first member: `game` is built from its path, and members are destroyed in reverse order, so the
// folder outlives everything that points into it.
struct Scene {
  TempDir temp;
  GameFolder game{temp.path()};
  Playlist list;
  std::string message;     // what the user was shown
  std::string file;        // the play-list file of the row
  std::string fileBefore;  // its bytes before the act
  std::string skipReason;  // set by arrange when the row cannot run here
  bool unmount = false;    // a tmpfs was mounted at temp.At("disk")
  std::string Path(const std::string& relative) const { return temp.At(relative); }
  // Takes the first three characters of the name as the group, so abc_04 gives
  // Music/abc/abc_04.raw. That holds only for groups of three characters, which is what the rows
  // use.
  std::string Track(const std::string& name) const {
    return temp.At("Music/" + name.substr(0, 3) + "/" + name + ".raw");
  }
  // The destructor's body runs before the members go, so the tmpfs is detached before `temp` is
  // destroyed. MNT_DETACH takes the mount out of the tree even if something still holds a file on
  // it open.
  ~Scene() {
    if (unmount) umount2(temp.At("disk").c_str(), MNT_DETACH);
  }
};

// How the message the user got is judged; `shown` is what the table prints.
struct Expected {
  // Only printed, never compared, so it may be shortened or hold a placeholder while `accepts`
  // does the judging.
  std::string shown;
  std::function<bool(const std::string&)> accepts;
};

// An empty text means the user must be told nothing, and is printed as (none). The comparison
// covers the whole std::string, so NUL bytes inside a name count too.
Expected Exact(std::string text) {
  return {text.empty() ? "(none)" : "\"" + text + "\"",
          [text](const std::string& got) { return got == text; }};
}

// A message that names the first failing line: it begins with `start` (a "<...>" placeholder
// is checked by the row) and stays short enough for a box, however long the line was.
Expected ShortStartingWith(std::string start, std::string rest) {
  // Only the first 20 characters of `start` are printed; the judging below looks at 8.
  return {"\"" + start.substr(0, 20) + "...\" (short) ending \"" + rest + "\"",
          [start, rest](const std::string& got) {
            // With a placeholder the start cannot be known when the table is built, so it is
            // accepted here and the row's check has to compare it. The limit of 1024 bytes is what
            // fails a message that repeats a 64 MiB line whole.
            const bool placeholder = !start.empty() && start[0] == '<';
            return got.size() <= 1024 && (placeholder || got.compare(0, 8, start, 0, 8) == 0) &&
                   got.find(rest) != std::string::npos;
          }};
}

// One line of the table with the steps that prove it. Arrange builds the scene and may set
// skipReason, act does the faulty operation once, and check runs after the answer was stored in
// scene.message, so it may look at the message as well as at list and files.
struct FaultRow {
  std::string name;
  std::string input;   // what the user gives the program
  Expected message;    // what the user is told
  std::string intact;  // what is left as it was
  std::function<void(Scene&)> arrange;
  std::function<std::string(Scene&)> act;  // returns the message the user is shown
  std::function<void(Scene&)> check;       // the intact column, as expectations
};

// The common start of the rows. abc_03 exists on disk but is not in the list, so a row can add it
// or load it and see its 17,640 bytes arrive in the total.
void BuildGame(Scene& s) {
  WriteIdentifiedTrack(s.temp.path(), "abc_01", {1, kLength01});
  WriteIdentifiedTrack(s.temp.path(), "abc_02", {2, kLength02});
  WriteIdentifiedTrack(s.temp.path(), "abc_03", {3, kLength03});
  s.temp.WriteFile("secret.raw", kSecretBytes);
  AddPlaylistItem(s.list, s.game, "abc_01");
  AddPlaylistItem(s.list, s.game, "abc_02");
}

// ---- acts ----

// Load list of the row's file.
std::string LoadFile(Scene& s) {
  // A load can answer in two ways: it fails as a whole, which MessageOf turns into `error`, or it
  // succeeds and returns the tracks that could not be opened. The second text is set only once
  // LoadPlaylistFile has returned, and `error` goes first when there is one.
  std::string failedTracks;
  const std::string error = MessageOf([&] {
    const std::vector<Failure> failures = LoadPlaylistFile(s.list, s.game, s.file);
    if (!failures.empty()) failedTracks = WithFullStop(ReportText(Report::kNotOpened, failures));
  });
  return error.empty() ? failedTracks : error;
}

// Saves the names given by the row, not those of s.list, to the path that arrange put into s.file.
// The names are captured by value because the act runs long after Rows has returned.
std::function<std::string(Scene&)> SaveList(const Names& names) {
  return [names](Scene& s) { return MessageOf([&] { WritePlaylistFile(s.file, names); }); };
}

// Add of one name, as a double-click on its node does.
std::function<std::string(Scene&)> AddName(const TrackName& name) {
  // The rows that use this expect the name to be appended to the list even when a message comes
  // back; only the total must not move for a track that could not be opened.
  return [name](Scene& s) { return MessageOf([&] { AddPlaylistItem(s.list, s.game, name); }); };
}

// ---- arranges ----

std::function<void(Scene&)> ListFileHolding(std::string contents) {
  // Makes the file in a folder of its own, so that FileIsFormer can demand that nothing else is
  // there, and keeps the same bytes in fileBefore for the comparison. Arranges that need more
  // steps call the returned function at once with their scene.
  return [contents](Scene& s) {
    s.file = s.temp.WriteFile("lists/list.txt", contents);
    s.fileBefore = contents;
  };
}

// ---- checks ----

void ListIsFormer(Scene& s) {
  EXPECT_EQ(s.list.names, (Names{"abc_01", "abc_02"}));
  EXPECT_EQ(s.list.TotalBytes, kFormerTotal);
}

// Checks names and total together: a name can be listed while its size is not counted, and most
// faults here show in just that difference. Both values are captured by copy since the table
// outlives the call.
std::function<void(Scene&)> ListIs(Names names, std::uint64_t total) {
  return [names, total](Scene& s) {
    EXPECT_EQ(s.list.names, names);
    EXPECT_EQ(s.list.TotalBytes, total);
  };
}

// The play-list file holds what it held before, and nothing else was left in its folder.
void FileIsFormer(Scene& s) {
  // Comparing the bytes catches a half-written list; comparing the folder's entries catches a
  // temporary file that a failed save forgot.
  EXPECT_EQ(ReadBinaryFile(s.file), s.fileBefore);
  EXPECT_EQ(EntriesOf(stdfs::path(s.file).parent_path().string()),
            (std::vector<std::string>{stdfs::path(s.file).filename().string()}));
}

// The generator is seeded with a fixed number and std::mt19937 gives the same sequence everywhere,
// so a failing run can be repeated with the same bytes.
std::string Garbage(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(bytes, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  return out;
}

// A small file system of its own, filled to the last byte: a tmpfs mount (root only).
void FullDisk(Scene& s, const std::string& former) {
  if (geteuid() != 0) {
    s.skipReason = "mounting a small tmpfs to fill needs root";
    return;
  }
  const std::string disk = s.temp.MakeFolder("disk");
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
    s.skipReason = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    return;
  }
  // Set only after the mount succeeded, so the scene's destructor never tries to unmount a folder
  // that is not a mount.
  s.unmount = true;
  s.file = disk + "/list.txt";
  // The former list must be written before the filler, as afterwards there is no room for it.
  if (!former.empty()) s.temp.WriteFile("disk/list.txt", former);
  s.fileBefore = former;
  const int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
  const std::string block(4096, 'x');
  // Whole blocks first, until a write fails because the disk is full.
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // Then single bytes, to use up whatever was too small to take a block. Without this a short
  // write could still succeed and the disk would not count as full.
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

// The folder of the list and the disk's filler: what a full-disk row may leave.
void FullDiskFileIsFormer(Scene& s) {
  // An empty fileBefore stands for the row that saves a new file: there the right outcome is no
  // file at all, not an empty one.
  if (s.fileBefore.empty()) {
    EXPECT_FALSE(stdfs::exists(s.file)) << "a failed save left a file behind";
  } else {
    EXPECT_EQ(ReadBinaryFile(s.file), s.fileBefore);
  }
  // The comparison is by order as well as by name, so filler has to stand before list.txt.
  std::vector<std::string> expected{"filler"};
  if (!s.fileBefore.empty()) expected.push_back("list.txt");
  EXPECT_EQ(EntriesOf(stdfs::path(s.file).parent_path().string()), expected);
}

// Numbers start at 10000 so that the names keep one length. 20,000 of them take 9 characters and a
// CRLF each, 220,000 bytes, which exceeds the 65,536 bytes of the small disk even if it were
// empty.
Names ManyNames(int count) {
  Names names;
  for (int i = 0; i < count; ++i) names.push_back("abc_" + std::to_string(10000 + i));
  return names;
}

// Runs `act` as an unprivileged user in a child; the child's answer is the message.
std::function<std::string(Scene&)> Unprivileged(std::function<std::string(Scene&)> act) {
  // The child works on its own copy of the scene. What the act does to s.list is therefore lost to
  // the parent's check, and an act that has something to say about the list must put it into the
  // message it returns. Files it writes are seen by both.
  return [act](Scene& s) {
    // Done by the parent before the child gives up its rights; a closed temporary folder would
    // otherwise deny access for a reason the row does not mean to test.
    OpenPathToOthers(s.temp.path());
    const ChildResult child = RunInChild([&] { return act(s); }, {.unprivileged = true});
    // A child that crashed or exited with an error answers in brackets. No row expects such a
    // text, so the failure shows up as a wrong message with the reason in it.
    if (!child.exited || child.exitCode != 0) return "[" + child.Describe() + "]";
    return child.output;
  };
}

// Plays the listed names to the end in a child and returns the feed failures' message, or what
// was wrong with the device output against `heard`. A child of its own for each row: a process
// that once opened the disk audio device cannot open it again in a child it forks later, so
// the parent never opens it.
std::function<std::string(Scene&)> PlayInChild(std::vector<IdentifiedTrack> heard,
                                               ChildOptions options) {
  // Both values are copied into the returned function. `heard` names only the tracks that should
  // sound: a row leaves out the ones it expects to be skipped.
  return [heard, options](Scene& s) {
    const ChildResult child = RunInChild(
        [&] {
          // The device output goes to a file inside the scene's own folder, so rows do not read
          // each other's sound.
          const PlayThrough play = PlayWholeList(s.game, s.list.names, s.Path("device.raw"));
          if (!play.deviceError.empty()) return "[no disk audio device: " + play.deviceError + "]";
          // The sound is judged before the messages. If the output is wrong, that is what comes
          // back, even when the skip message itself would have been right.
          const StreamCheck check = CheckIdentifiedStream(play.output, heard);
          if (!check.ok) return "[device output: " + check.failure + "]";
          // Nothing skipped gives an empty message, which is what Exact("") accepts.
          return play.failures.empty() ? std::string()
                                       : WithFullStop(ReportText(Report::kSkipped, play.failures));
        },
        options);
    // Running out of memory inside the child must end as a message, not as a crash, so an abnormal
    // end is reported here as the answer.
    if (!child.exited || child.exitCode != 0) return "[" + child.Describe() + "]";
    return child.output;
  };
}

std::function<std::string(Scene&)> PlayAndHear(std::vector<IdentifiedTrack> heard) {
  return PlayInChild(std::move(heard), {});
}

// Plays in a child whose address space is limited to what it maps now plus `headroom`: a track
// beyond that cannot be held and must be skipped with a message, the rest played.
std::function<std::string(Scene&)> PlayWithLittleMemory(std::uint64_t headroom,
                                                        std::vector<IdentifiedTrack> heard) {
  // The inner function is built once and copied into the returned one; the limit applies to the
  // child alone and leaves the test process as it was.
  auto play = PlayInChild(std::move(heard), {.addressSpaceHeadroom = headroom});
  // The arrange of the row sets skipReason in a sanitizer build, so the test stops before this
  // act; the bracketed text only keeps the act from playing under a limit such a build cannot
  // meet.
  return [play](Scene& s) { return SanitizerBuild() ? std::string("[skipped]") : play(s); };
}

// Four times the headroom below, so a file of this size can neither be mapped nor read whole in
// the limited child, while the small tracks fit easily.
constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kMemoryHeadroom = 256ull << 20;
// 67,108,864 characters in one line, far beyond the 1024 bytes that a message may have.
constexpr std::size_t kLongLine = 64u << 20;

// Called when the test suite is instantiated, before any row runs. So the lambdas may capture by
// value only, and must take everything that exists per run, such as paths, from the Scene they are
// given.
std::vector<FaultRow> Rows() {
  std::vector<FaultRow> rows;

  // ---- play-list files that are not what they should be ----
  // The big contents are made when a row runs, not when the table is listed.
  rows.push_back(
      {"GarbageListFile", "Load list of 1 MiB of binary garbage between abc_01 and abc_03",
       ShortStartingWith("<the first garbage line>", "more tracks could not be opened either."),
       "every line listed as read (up to a Ctrl-Z at a line's start); only abc_01 and abc_03 "
       "counted; the file unchanged",
       [](Scene& s) {
         BuildGame(s);
         ListFileHolding("abc_01\r\n" + Garbage(1 << 20, 5) + "\r\nabc_03\r\n")(s);
       },
       LoadFile,
       [](Scene& s) {
         // Random bytes hold line ends and perhaps a Ctrl-Z at places nobody chose, so the
         // expected names come from the parser itself. The row then proves that loading lists just
         // what was parsed and counts only what could be opened.
         const Names read = ParsePlaylist(s.fileBefore);
         // In 1 MiB of random bytes each byte value turns up about 4,096 times, so there must be
         // many lines. Fewer would mean that reading ended early and the row tested next to
         // nothing; the assert also makes read[1] valid.
         ASSERT_GT(read.size(), 100u);
         // read[0] is abc_01, so read[1] is the first line that fails. This is the comparison that
         // the placeholder in the expected message left to the row.
         EXPECT_EQ(s.message.compare(0, 8, read[1], 0, 8), 0) << "the box names the first line";
         EXPECT_EQ(s.list.names, read);
         // A Ctrl-Z at a line's start ends the list before abc_03. The last name tells which case
         // this is: 52,920 bytes with abc_03, 35,280 without.
         EXPECT_EQ(s.list.TotalBytes, kLength01 + (read.back() == "abc_03" ? kLength03 : 0));
         EXPECT_EQ(ReadBinaryFile(s.file), s.fileBefore);
       }});
  rows.push_back(
      {"SingleLineOf64MiB", "Load list whose one line between abc_01 and abc_03 is 64 MiB long",
       ShortStartingWith("aaaaaaaa",
                         "could not be opened: Invalid filename. It stays in the list."),
       "the 64 MiB name listed whole; total of abc_01 and abc_03; a save writes it back whole",
       [](Scene& s) {
         BuildGame(s);
         ListFileHolding("abc_01\r\n" + std::string(kLongLine, 'a') + "\r\nabc_03\r\n")(s);
       },
       LoadFile,
       [](Scene& s) {
         // Asserted before names[1] is used, as a list cut short would otherwise be read past its
         // end.
         ASSERT_EQ(s.list.names.size(), 3u);
         EXPECT_EQ(s.list.names[1], std::string(kLongLine, 'a'));
         EXPECT_EQ(s.list.TotalBytes, kLength01 + kLength03);
         // Saving to a second file and comparing it with the first shows that neither loading nor
         // saving shortened the line.
         WritePlaylistFile(s.Path("again.txt"), s.list.names);
         EXPECT_EQ(ReadBinaryFile(s.Path("again.txt")), s.fileBefore);
       }});
  // The expected message needs the explicit length 7: built from the literal alone, the
  // std::string would end at the NUL and hold just "ab".
  rows.push_back({"NulBytes", "Load list: \"\\0abc_01\\0\", \"ab\\0c_02\", \"abc_03\"",
                  Exact(std::string("ab\0c_02", 7) +
                        " could not be opened: Invalid filename. It stays in the list."),
                  "NULs at the ends trimmed; the name with a NUL inside listed, not looked up "
                  "(total of abc_01 and abc_03)",
                  [](Scene& s) {
                    BuildGame(s);
                    static constexpr char kContents[] = "\0abc_01\0\r\nab\0c_02\r\nabc_03\r\n";
                    // sizeof counts the terminator that the compiler adds, so 1 is taken off; the
                    // NULs written in the literal stay, the one at the very start included.
                    ListFileHolding(std::string(kContents, sizeof kContents - 1))(s);
                  },
                  LoadFile,
                  ListIs({"abc_01", std::string("ab\0c_02", 7), "abc_03"}, kLength01 + kLength03)});
  rows.push_back({"NameNotValidInTheLocale",
                  "Load list naming \"\\xff\\xfe_01\" (not UTF-8), whose file exists, then Save",
                  Exact(""), "loaded with its size; saved back byte for byte",
                  [](Scene& s) {
                    BuildGame(s);
                    // The group folder is the first three bytes of the name, here \xff, \xfe and
                    // the underscore, just as abc is for abc_01. The 404 bytes make 101 whole
                    // frames.
                    s.temp.WriteFile("Music/\xff\xfe_/\xff\xfe_01.raw", std::string(404, '\x07'));
                    ListFileHolding("\xff\xfe_01\r\nabc_03\r\n")(s);
                  },
                  LoadFile,
                  [](Scene& s) {
                    EXPECT_EQ(s.list.names, (Names{"\xff\xfe_01", "abc_03"}));
                    // 404 + 17,640 = 18,044 bytes: the size is counted only if the file was found
                    // under the exact bytes of its name.
                    EXPECT_EQ(s.list.TotalBytes, 404 + kLength03);
                    WritePlaylistFile(s.Path("again.txt"), s.list.names);
                    EXPECT_EQ(ReadBinaryFile(s.Path("again.txt")), s.fileBefore);
                  }});
  for (const auto& [rowName, name, text] :
       std::vector<std::tuple<std::string, TrackName, std::string>>{
           {"DotDotSlashName", "../../secret", "Invalid filename"},
           {"DotDotName", "..", "Invalid filename"},
           {"AbsoluteName", "/etc/passwd", "Invalid filename"},
           {"AbsoluteNameOfATrack", "", "Invalid filename"},  // filled in below
           {"BackslashDotDotName", "..\\..\\secret", "Invalid filename"},
           {"BackslashInsideGroup", "abc\\..\\..\\secret", "File not found"},
       }) {
    // The absolute path depends on the temporary folder, which does not exist yet while the table
    // is built. The row therefore carries an empty name, and its three steps each ask the scene
    // for the path.
    const bool absoluteTrack = rowName == "AbsoluteNameOfATrack";
    rows.push_back(
        {rowName,
         absoluteTrack ? "Load list naming a track by its absolute path"
                       : "Load list naming \"" + name + "\"",
         Exact((absoluteTrack ? std::string("<absolute path of abc_03>") : name) +
               " could not be opened: " + text + ". It stays in the list."),
         "nothing outside the Music folder is opened (its size never counted); total of abc_01",
         [name, absoluteTrack](Scene& s) {
           // abc_01 stands before the bad name so that the load has something to count: a total of
           // 0 could also mean that nothing was loaded.
           BuildGame(s);
           const std::string listed = absoluteTrack ? s.Track("abc_03") : name;
           ListFileHolding("abc_01\r\n" + listed + "\r\n")(s);
         },
         [absoluteTrack](Scene& s) {
           // Replaced only where the path opens the message. Anywhere else it stays, and the row
           // fails with the text as the user got it.
           std::string got = LoadFile(s);
           // The temporary folder's name differs at every run.
           if (absoluteTrack && got.rfind(s.Track("abc_03"), 0) == 0)
             got.replace(0, s.Track("abc_03").size(), "<absolute path of abc_03>");
           return got;
         },
         [name, absoluteTrack](Scene& s) {
           EXPECT_EQ(s.list.names, (Names{"abc_01", absoluteTrack ? s.Track("abc_03") : name}));
           // 35,280 bytes. Counting secret.raw would give 35,304, counting abc_03 by its absolute
           // path 52,920.
           EXPECT_EQ(s.list.TotalBytes, kLength01);
         }});
  }
  rows.push_back({"LinkOutOfTheMusicFolder",
                  "Add abc_04, a link from Music/abc to a file outside the Music folder",
                  Exact("Invalid filename."), "abc_04 listed; total unchanged",
                  [](Scene& s) {
                    BuildGame(s);
                    // The name itself is harmless and lies in the right group; only following the
                    // link leads outside. That is why the row needs a real link and cannot be
                    // covered by the names above.
                    stdfs::create_symlink(s.Path("secret.raw"), s.Track("abc_04"));
                  },
                  AddName("abc_04"), ListIs({"abc_01", "abc_02", "abc_04"}, kFormerTotal)});

  // ---- a Music folder that is not what it should be ----
  rows.push_back(
      {"SymlinkLoops",
       "Scan a Music folder with a link to itself (Music/zzz -> .), a link to its own group "
       "(Music/abc/sub -> .) and a track that is a link to itself (abc_09.raw); Add abc_09",
       Exact("I/O error 40."),
       "the scan ends (abc lists its three tracks and abc_09, zzz is an empty group); abc_09 "
       "listed, total unchanged",
       [](Scene& s) {
         BuildGame(s);
         // A relative target is resolved from the folder that holds the link, so this one points
         // to Music itself, and a scan that followed it without end would find zzz inside zzz.
         stdfs::create_directory_symlink(".", s.Path("Music/zzz"));
         stdfs::create_directory_symlink(".", s.Path("Music/abc/sub"));
         // Opening it fails with ELOOP, which is 40 on Linux, hence the number in the expected
         // message.
         stdfs::create_symlink("abc_09.raw", s.Track("abc_09"));
       },
       [](Scene& s) {
         // The scan is checked inside the act because its result is not kept in the scene; the
         // message returned is that of the Add that follows.
         const Library library = ScanLibrary(s.game);
         for (const LibraryGroup& group : library.groups) {
           // A sorted copy, since the row does not care in which order the scan found the tracks.
           Names tracks = group.tracks;
           std::sort(tracks.begin(), tracks.end());
           if (group.name == "abc") {
             // abc_09 is listed although it cannot be opened, and `sub` adds nothing: its link
             // leads back to the same folder, whose tracks must not appear twice.
             EXPECT_EQ(tracks, (Names{"abc_01", "abc_02", "abc_03", "abc_09"}));
           } else {
             EXPECT_TRUE(tracks.empty()) << group.name;
           }
         }
         // The loop above would pass over a missing group without a word; the count makes sure
         // both are there and no link added a third.
         EXPECT_EQ(library.groups.size(), 2u);  // abc and zzz
         return AddName("abc_09")(s);
       },
       ListIs({"abc_01", "abc_02", "abc_09"}, kFormerTotal)});
  rows.push_back(
      {"UnreadableGroupFolder",
       "As an unprivileged user: scan with group def unreadable (mode 000), then Add def_01",
       Exact("File access denied."),
       "the scan lists abc with its tracks and def empty; def_01 listed, total unchanged",
       [](Scene& s) {
         BuildGame(s);
         s.temp.WriteFile("Music/def/def_01.raw", "1234");
         // Closed only after the track was written into it. Root passes over these permission
         // bits, so the act has to run without root's rights to meet them.
         chmod(s.Path("Music/def").c_str(), 0);
       },
       Unprivileged([](Scene& s) {
         // All of this runs in the child, so what it finds is returned as text instead of being
         // stated as expectations, and the parent compares that text with the message.
         const Library library = ScanLibrary(s.game);
         std::string seen;
         for (const LibraryGroup& group : library.groups)
           seen += group.name + ":" + std::to_string(group.tracks.size()) + " ";
         // Three tracks in abc show that the unreadable neighbour did not stop the scan; def with
         // 0 shows that the group is still listed.
         if (seen.find("abc:3") == std::string::npos || seen.find("def:0") == std::string::npos)
           return "[scan saw " + seen + "]";
         std::string message = AddName("def_01")(s);
         // Three names are abc_01, abc_02 and def_01: the name that failed is listed, its size is
         // not counted.
         if (s.list.names.size() != 3 || s.list.TotalBytes != kFormerTotal)
           message += " [list or total changed]";
         return message;
       }),
       ListIsFormer});  // the parent's list: the child changed only its own copy
  rows.push_back({"FolderNamedLikeATrack",
                  "Scan with a folder Music/abc/abc_05.raw; Add abc_05 (from a list)",
                  Exact("File access denied."),
                  "the scan does not list the folder; abc_05 listed, total unchanged",
                  [](Scene& s) {
                    BuildGame(s);
                    s.temp.MakeFolder("Music/abc/abc_05.raw");
                  },
                  [](Scene& s) {
                    // The range is a member of the Library that the call returns, which keeps the
                    // whole object alive for the loop. Reaching the groups through a further
                    // function call would not promise that.
                    for (const LibraryGroup& group : ScanLibrary(s.game).groups)
                      for (const TrackName& track : group.tracks) EXPECT_NE(track, "abc_05");
                    return AddName("abc_05")(s);
                  },
                  ListIs({"abc_01", "abc_02", "abc_05"}, kFormerTotal)});
  rows.push_back({"FifoNamedLikeATrack", "Add abc_06, a FIFO named abc_06.raw",
                  Exact("Not a regular file."),
                  "answered at once (nothing waits for a writer); abc_06 listed, total unchanged",
                  [](Scene& s) {
                    BuildGame(s);
                    // Opening a FIFO for reading normally waits for a writer, and nobody opens the
                    // other end here. An Add that simply opened the file would hang the test. A
                    // failed assert leaves only this lambda; the test body then stops the row.
                    ASSERT_EQ(mkfifo(s.Track("abc_06").c_str(), 0644), 0);
                  },
                  AddName("abc_06"), ListIs({"abc_01", "abc_02", "abc_06"}, kFormerTotal)});
  rows.push_back({"DeviceNamedLikeATrack",
                  "Add abc_07, a character device (the numbers of /dev/null) named abc_07.raw",
                  Exact("Not a regular file."), "abc_07 listed, total unchanged",
                  [](Scene& s) {
                    BuildGame(s);
                    // Making a device node normally takes root, and some containers refuse it even
                    // then, so a refusal skips the row instead of failing it.
                    if (mknod(s.Track("abc_07").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                      s.skipReason = std::string("mknod of a device is not permitted here: ") +
                                     std::strerror(errno);
                  },
                  AddName("abc_07"), ListIs({"abc_01", "abc_02", "abc_07"}, kFormerTotal)});
  rows.push_back({"FifoAndDeviceReachedByPlay",
                  "Play a list abc_01, abc_06 (FIFO), abc_07 (device), abc_02",
                  Exact("abc_06 could not be played and was skipped: Not a regular file.\r\r"
                        "1 more track could not be played either."),
                  "the rest plays gaplessly: abc_01 then abc_02",
                  [](Scene& s) {
                    BuildGame(s);
                    ASSERT_EQ(mkfifo(s.Track("abc_06").c_str(), 0644), 0);
                    if (mknod(s.Track("abc_07").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                      s.skipReason = std::string("mknod of a device is not permitted here: ") +
                                     std::strerror(errno);
                    // Written straight into the names, past AddPlaylistItem, so the total stays
                    // that of abc_01 and abc_02. Play thus meets both files for the first time,
                    // without an Add having refused them before.
                    s.list.names = {"abc_01", "abc_06", "abc_07", "abc_02"};
                  },
                  PlayAndHear({{1, kLength01}, {2, kLength02}}),
                  ListIs({"abc_01", "abc_06", "abc_07", "abc_02"}, kFormerTotal)});
  rows.push_back({"TrackDeletedBetweenAddAndPlay",
                  "Add abc_01, abc_02, abc_03; delete abc_02; Play",
                  Exact("abc_02 could not be played and was skipped: File not found."),
                  "the list and total as added; abc_01 then abc_03 heard with no gap",
                  [](Scene& s) {
                    BuildGame(s);
                    AddPlaylistItem(s.list, s.game, "abc_03");
                    // Removed after its size was counted. The total stays 61,742 + 17,640 = 79,382
                    // bytes, because playing does not correct what Add had measured.
                    stdfs::remove(s.Track("abc_02"));
                  },
                  PlayAndHear({{1, kLength01}, {3, kLength03}}),
                  ListIs({"abc_01", "abc_02", "abc_03"}, kFormerTotal + kLength03)});
  rows.push_back(
      {"TrackTruncatedBetweenAddAndPlay",
       "Add abc_01, abc_02, abc_03; cut abc_02 to 10,001 bytes (not whole frames); Play", Exact(""),
       "the list and total as added; abc_02's 2,500 whole frames heard, abc_03 starts on "
       "the left channel, no gap",
       [](Scene& s) {
         BuildGame(s);
         AddPlaylistItem(s.list, s.game, "abc_03");
         // 10,001 bytes are 2,500 frames of 4 bytes and 1 byte over. If that byte reached the
         // device, every sample of abc_03 would be shifted by one byte.
         stdfs::resize_file(s.Track("abc_02"), 10001);
       },
       PlayAndHear({{1, kLength01}, {2, 10001}, {3, kLength03}}),
       ListIs({"abc_01", "abc_02", "abc_03"}, kFormerTotal + kLength03)});
  rows.push_back(
      {"TrackTooLargeForMemory",
       "Play abc_01, abc_08 (a sparse 1 GiB file), abc_03 with the address space limited to "
       "256 MiB more than is mapped",
       Exact("abc_08 could not be played and was skipped: Out of memory."),
       "no crash; the total counts the 1 GiB; abc_01 then abc_03 heard with no gap",
       [](Scene& s) {
         BuildGame(s);
         if (SanitizerBuild())
           s.skipReason = "a sanitizer build reserves more address space than any limit";
         s.temp.WriteFile("Music/abc/abc_08.raw", "");
         // Growing an empty file this way takes no room on the disk, yet its size reads as 1 GiB,
         // which is what the total counts and what the player would have to hold.
         stdfs::resize_file(s.Track("abc_08"), kGiB);
         // The list is built anew so that the oversized track stands between two good ones: abc_03
         // must follow abc_01 directly.
         s.list.Clear();
         for (const char* name : {"abc_01", "abc_08", "abc_03"})
           AddPlaylistItem(s.list, s.game, name);
       },
       PlayWithLittleMemory(kMemoryHeadroom, {{1, kLength01}, {3, kLength03}}),
       ListIs({"abc_01", "abc_08", "abc_03"}, kLength01 + kGiB + kLength03)});
  rows.push_back(
      {"ListFileTooLargeForMemory",
       "Load list of a sparse 1 GiB file with the address space limited to 256 MiB more than "
       "is mapped",
       Exact("Out of memory."), "the former list and total; the file unchanged",
       [](Scene& s) {
         BuildGame(s);
         if (SanitizerBuild())
           s.skipReason = "a sanitizer build reserves more address space than any limit";
         ListFileHolding("")(s);
         // This makes fileBefore, still empty, no longer match the file, so the check below
         // compares the size and not the contents.
         stdfs::resize_file(s.file, kGiB);
       },
       [](Scene& s) {
         // The limit must not touch the test process, hence a child. Since the child has its own
         // copy of the list, it has to check there that a failed load left the former total, and
         // add to the message if not.
         const ChildResult child = RunInChild(
             [&] {
               std::string message = LoadFile(s);
               if (s.list.TotalBytes != kFormerTotal) message += " [the list changed]";
               return message;
             },
             {.addressSpaceHeadroom = kMemoryHeadroom});
         if (!child.exited || child.exitCode != 0) return "[" + child.Describe() + "]";
         return child.output;
       },
       [](Scene& s) {
         ListIsFormer(s);
         EXPECT_EQ(stdfs::file_size(s.file), kGiB);
       }});

  // ---- saving where it cannot be done ----
  rows.push_back({"SaveIntoReadOnlyFolder",
                  "As an unprivileged user: Save list as a new file in a folder of mode 555",
                  Exact("File access denied."), "no file is created; the list unchanged",
                  [](Scene& s) {
                    BuildGame(s);
                    s.file = s.temp.MakeFolder("lists") + "/list.txt";
                    // Without write permission on the folder no entry can be created in it. The
                    // mode is set last, as arrange itself still had to work in there.
                    chmod(s.Path("lists").c_str(), 0555);
                  },
                  Unprivileged(SaveList({"abc_01", "abc_02"})),
                  [](Scene& s) {
                    EXPECT_TRUE(EntriesOf(s.Path("lists")).empty());
                    ListIsFormer(s);
                  }});
  rows.push_back({"SaveOverFileInReadOnlyFolder",
                  "As an unprivileged user: Save list over its own file in a folder of mode 555",
                  Exact(""), "written in place: the new list, nothing else left",
                  [](Scene& s) {
                    BuildGame(s);
                    ListFileHolding("abc_03\r\n")(s);
                    // 65534 is by convention the user nobody. Owning the file lets the child write
                    // to it, while the folder's mode keeps it from making a temporary file next to
                    // it, so writing in place is the only way to save.
                    chown(s.file.c_str(), 65534, 65534);
                    chmod(s.Path("lists").c_str(), 0555);
                  },
                  Unprivileged(SaveList({"abc_01", "abc_02"})),
                  [](Scene& s) {
                    // Here the save is meant to succeed, so the expected new contents take the
                    // place of the old ones before the shared check compares file and folder.
                    s.fileBefore = "abc_01\r\nabc_02\r\n";
                    FileIsFormer(s);
                  }});
  rows.push_back({"SaveOverReadOnlyFile",
                  "As an unprivileged user: Save list over a file of mode 444 in a folder of "
                  "mode 777",
                  Exact("File access denied."), "the former file whole, nothing else left",
                  [](Scene& s) {
                    BuildGame(s);
                    ListFileHolding("abc_03\r\n")(s);
                    chmod(s.file.c_str(), 0444);
                    // In a folder open to everyone the read-only file could be replaced by
                    // renaming another over it. The row demands that the file's own mode is
                    // respected all the same.
                    chmod(s.Path("lists").c_str(), 0777);
                  },
                  Unprivileged(SaveList({"abc_01", "abc_02"})), FileIsFormer});
  rows.push_back({"SaveOntoFullDiskOverFormerFile",
                  "Save a list of 20,000 names over a list file on a full 64 KiB disk",
                  Exact("Disk full."), "the former file whole; no temporary file left",
                  [](Scene& s) {
                    BuildGame(s);
                    FullDisk(s, "abc_03\r\n");
                  },
                  SaveList(ManyNames(20000)), FullDiskFileIsFormer});
  rows.push_back({"SaveOntoFullDiskAsNewFile",
                  "Save a list of 20,000 names as a new file on a full 64 KiB disk",
                  Exact("Disk full."), "no file is left, not even half of one",
                  [](Scene& s) {
                    BuildGame(s);
                    // An empty former text means that FullDisk writes no list file, and
                    // FullDiskFileIsFormer then expects the filler alone.
                    FullDisk(s, "");
                  },
                  SaveList(ManyNames(20000)), FullDiskFileIsFormer});
  rows.push_back({"SaveOverAFolder", "Save list as a name that is a folder",
                  Exact("File access denied."), "the folder and what it holds",
                  [](Scene& s) {
                    BuildGame(s);
                    // The path makes list.txt a folder, and the file inside shows afterwards that
                    // the folder was neither emptied nor replaced.
                    s.temp.WriteFile("lists/list.txt/inside", "kept");
                    s.file = s.Path("lists/list.txt");
                  },
                  SaveList({"abc_01"}),
                  [](Scene& s) {
                    EXPECT_EQ(ReadBinaryFile(s.Path("lists/list.txt/inside")), "kept");
                    EXPECT_EQ(EntriesOf(s.Path("lists")), (std::vector<std::string>{"list.txt"}));
                  }});
  rows.push_back({"SaveOverAFifo", "Save list as a name that is a FIFO",
                  Exact("Not a regular file."), "answered at once; the FIFO stays a FIFO",
                  [](Scene& s) {
                    BuildGame(s);
                    s.temp.MakeFolder("lists");
                    s.file = s.Path("lists/list.txt");
                    // Opening a FIFO for writing normally waits for a reader, so a save that just
                    // opened the name would never come back. One that renamed a finished file over
                    // it would destroy the FIFO, which the check looks for.
                    ASSERT_EQ(mkfifo(s.file.c_str(), 0644), 0);
                  },
                  SaveList({"abc_01"}),
                  [](Scene& s) {
                    EXPECT_TRUE(stdfs::is_fifo(s.file));
                    EXPECT_EQ(EntriesOf(s.Path("lists")), (std::vector<std::string>{"list.txt"}));
                  }});
  rows.push_back({"SaveIntoMissingFolder", "Save list as gone/list.txt, gone not existing",
                  Exact("Folder not found."), "nothing is created",
                  [](Scene& s) {
                    BuildGame(s);
                    // The folder is never made; the check sees to it that saving does not create
                    // it on the way.
                    s.file = s.Path("gone/list.txt");
                  },
                  SaveList({"abc_01"}),
                  [](Scene& s) { EXPECT_FALSE(stdfs::exists(s.Path("gone"))); }});

  // ---- loading what cannot be read ----
  rows.push_back({"LoadMissingFile", "Load list of a name that does not exist",
                  Exact("File not found."), "the former list and total",
                  [](Scene& s) {
                    BuildGame(s);
                    s.file = s.Path("nothing.txt");
                  },
                  LoadFile, ListIsFormer});
  rows.push_back({"LoadAFolder", "Load list of a folder", Exact("File access denied."),
                  "the former list and total",
                  [](Scene& s) {
                    BuildGame(s);
                    s.file = s.temp.MakeFolder("lists");
                  },
                  LoadFile, ListIsFormer});
  rows.push_back({"LoadAFifo", "Load list of a FIFO", Exact("Not a regular file."),
                  "answered at once; the former list and total",
                  [](Scene& s) {
                    BuildGame(s);
                    s.file = s.Path("list.fifo");
                    // As with the tracks, a plain open for reading would wait here for a writer
                    // that never comes.
                    ASSERT_EQ(mkfifo(s.file.c_str(), 0644), 0);
                  },
                  LoadFile, ListIsFormer});
  rows.push_back({"LoadUnreadableFile", "As an unprivileged user: Load list of a file of mode 000",
                  Exact("File access denied."), "the former list and total; the file unchanged",
                  [](Scene& s) {
                    BuildGame(s);
                    ListFileHolding("abc_03\r\n")(s);
                    chmod(s.file.c_str(), 0);
                  },
                  Unprivileged([](Scene& s) {
                    // The total is compared in the child, where the load ran; the parent's list
                    // would look unchanged whatever the child did.
                    std::string message = LoadFile(s);
                    if (s.list.TotalBytes != kFormerTotal) message += " [the list changed]";
                    return message;
                  }),
                  [](Scene& s) {
                    // Still unreadable, and (once readable again to this test, whoever runs it)
                    // holding what it held.
                    struct stat info {};
                    ASSERT_EQ(stat(s.file.c_str(), &info), 0);
                    // The mask keeps the permission bits and drops the file type. This has to come
                    // before the chmod below, which would wipe out the evidence.
                    EXPECT_EQ(info.st_mode & 07777, 0u);
                    ASSERT_EQ(chmod(s.file.c_str(), 0644), 0);
                    FileIsFormer(s);
                  }});
  return rows;
}

// Rows are named by their name alone in test listings and failures.
void PrintTo(const FaultRow& row, std::ostream* out) {
  *out << row.name;
}

// Holds no state of its own: each row builds its Scene inside the test, so rows can run alone and
// in any order.
class FaultTable : public testing::TestWithParam<FaultRow> {};

TEST_P(FaultTable, MessageAndWhatIsLeftIntact) {
  const FaultRow& row = GetParam();
  // Printed before anything can skip or fail, so the output shows the whole table even where a row
  // cannot run.
  std::printf("input:   %s\nmessage: %s\nintact:  %s\n", row.input.c_str(),
              row.message.shown.c_str(), row.intact.c_str());
  SCOPED_TRACE("input: " + row.input);
  Scene scene;
  row.arrange(scene);
  // A failed ASSERT in arrange returns only from that lambda. Without this line the act would run
  // on a scene that is half built.
  if (HasFatalFailure()) return;
  // Asked only after arrange has returned, since that is where a row finds out that it lacks the
  // rights or the memory limits it needs.
  if (!scene.skipReason.empty()) GTEST_SKIP() << scene.skipReason;
  scene.message = row.act(scene);
  // An expectation, not an assert, so that the check still tells what happened to list and files
  // when the message is wrong. The text printed is cut to 300 bytes, because a faulty message
  // could hold a line of 64 MiB.
  EXPECT_TRUE(row.message.accepts(scene.message))
      << "FAIL: the user should be told " << row.message.shown << "\n  but was told \""
      << (scene.message.size() > 300 ? scene.message.substr(0, 300) + "...\" (" +
                                           std::to_string(scene.message.size()) + " bytes)"
                                     : scene.message + "\"");
  row.check(scene);
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<FaultRow>& info) {
                           // The name becomes part of the test's name, for which GoogleTest wants
                           // each row's to be unique and made of letters and digits.
                           return info.param.name;
                         });

}  // namespace
}  // namespace orvane::test
