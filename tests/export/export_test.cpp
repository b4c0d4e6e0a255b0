// Exports checked with Debian's own tools: each file decoded by `flac -d`, `sox` or `opusdec`
// and compared sample by sample with the identified tracks (every sample names its track and
// frame, so a lost, added or moved frame shows), the tags read back by `metaflac`, `opusinfo`
// and from the WAV file's INFO chunk, the CUE sheet's times set against the boundaries, and
// what is left on disk after a cancel, an existing file, an unwritable folder, a missing track
// and a full disk.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/cue_sheet.h"
#include "export/exporter.h"
#include "export/safe_file_name.h"
#include "support/identified_tracks.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "texts/export_texts.h"
#include "texts/failure_texts.h"

namespace orvane {
namespace {

namespace stdfs = std::filesystem;
using test::FilesBelow;
using test::IdentifiedTrack;

struct Tool {
  int status;
  std::string output;  // standard output and error together
};

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Tool RunTool(const std::string& command) {
  Tool tool{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return tool;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) tool.output.append(buffer, got);
  const int status = pclose(pipe);
  tool.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return tool;
}

// The PCM a decoder makes of `file`, as 16-bit little-endian stereo bytes.
std::string DecodedByFlac(const std::string& file, const test::TempDir& scratch) {
  const std::string out = scratch.At("decoded-flac.raw");
  const Tool tool = RunTool("flac -d -s -f --force-raw-format --endian=little --sign=signed -o " +
                            ShellQuoted(out) + " " + ShellQuoted(file));
  EXPECT_EQ(tool.status, 0) << tool.output;
  return test::ReadBinaryFile(out);
}

std::string DecodedBySox(const std::string& file, const test::TempDir& scratch) {
  const std::string out = scratch.At("decoded-sox.raw");
  const Tool tool =
      RunTool("sox " + ShellQuoted(file) + " -t raw -e signed -b 16 -L " + ShellQuoted(out));
  EXPECT_EQ(tool.status, 0) << tool.output;
  return test::ReadBinaryFile(out);
}

// The whole frames of the tracks, one after another: what playback sends to the device.
std::string Played(const std::vector<IdentifiedTrack>& tracks) {
  std::string bytes;
  for (const IdentifiedTrack& t : tracks)
    bytes += test::IdentifiedTrackBytes(t.id, test::WholeFrames(t.byteLength) * 4);
  return bytes;
}

// The first frame where two streams differ, in words; "" when they are the same.
std::string FirstDifference(const std::string& got, const std::string& want) {
  const std::size_t common = std::min(got.size(), want.size());
  const auto [a, b] = std::mismatch(got.begin(), got.begin() + common, want.begin());
  if (a == got.begin() + common && got.size() == want.size()) return "";
  const std::size_t at = static_cast<std::size_t>(a - got.begin());
  return "first difference at frame " + std::to_string(at / 4) + " of " +
         std::to_string(want.size() / 4) + " (decoded " + std::to_string(got.size() / 4) +
         " frames)";
}

struct CueEntry {
  int number = 0;
  std::string title;
  std::uint64_t cueFrame = 0;  // INDEX 01, in 75ths of a second
};

const std::regex kCueTrack(
    "TRACK ([0-9]{2}) AUDIO\r\n    TITLE \"([^\"]*)\"\r\n    INDEX 01 "
    "([0-9]{2,}):([0-9]{2}):([0-9]{2})\r\n");

std::size_t CueTracks(const std::string& cue) {
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(cue.begin(), cue.end(), kCueTrack), {}));
}

CueEntry CueEntryAt(const std::string& cue, std::size_t index) {
  auto it = std::sregex_iterator(cue.begin(), cue.end(), kCueTrack);
  std::advance(it, static_cast<std::ptrdiff_t>(index));
  const std::smatch& m = *it;
  return {std::stoi(m[1]), m[2],
          (std::stoull(m[3]) * 60 + std::stoull(m[4])) * 75 + std::stoull(m[5])};
}

// A disk of 256 KiB of its own at `disk`, to fill for real (a tmpfs mount, which needs root);
// "" once mounted, else why not.
std::string MountSmallDisk(const std::string& disk) {
  if (geteuid() != 0) return "mounting a small tmpfs to fill needs root";
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
    return std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
  return "";
}

class ExportTest : public testing::Test {
 protected:
  // Writes each track as <name>.raw in its group's folder.
  void Write(const std::vector<std::pair<std::string, IdentifiedTrack>>& tracks) {
    for (const auto& [name, track] : tracks) test::WriteIdentifiedTrack(game.path(), name, track);
  }

  ExportResult Exported(ExportPlan plan, ExistingFiles existing = ExistingFiles::kFail,
                        const std::string& to = "") {
    Export run(GameFolder(game.path()), std::move(plan), {to.empty() ? destination : to, existing});
    return run.Wait();
  }

  std::string Comments(const std::string& flac) {
    const Tool tool = RunTool("metaflac --list --block-type=VORBIS_COMMENT " + ShellQuoted(flac));
    EXPECT_EQ(tool.status, 0) << tool.output;
    return tool.output;
  }

  struct OnDisk {
    ExportResult result;
    std::vector<std::string> left;  // the files on the disk after it
    std::string told;               // the failures, a line each
  };
  // Exports onto the small disk mounted at `disk`, one file at a time, and unmounts it.
  OnDisk OntoDisk(const std::string& disk, ExportPlan plan) {
    Export run(GameFolder(game.path()), std::move(plan), {disk, ExistingFiles::kFail, 1});
    OnDisk on{run.Wait(), FilesBelow(disk), ""};
    umount2(disk.c_str(), MNT_DETACH);
    for (const ExportFailure& f : on.result.failures) on.told += ExportFailureText(f) + "\n";
    return on;
  }

  test::TempDir game;
  test::TempDir out;
  test::TempDir scratch;
  std::string destination = out.At("export");
};

// Lengths that end inside a frame, a track of a single frame, and one shorter than a frame.
const std::vector<std::pair<std::string, IdentifiedTrack>> kGroup = {
    {"abc_01", {1, 4 * 30000 + 3}}, {"abc_02", {2, 4 * 22050}}, {"abc_03", {3, 4}},
    {"abc_04", {4, 4 * 5000 + 2}},  {"abc_05", {5, 3}},
};

TEST_F(ExportTest, FlacAndWavDecodeToExactlyTheFramesThatPlay) {
  Write(kGroup);
  Library library{{{"abc", {}}}};
  for (const auto& [name, track] : kGroup) library.groups[0].tracks.push_back(name);
  for (ExportFormat format : {ExportFormat::kFlac, ExportFormat::kWav}) {
    SCOPED_TRACE(FormatWord(format));
    const ExportResult result =
        Exported(PlanLibraryExport(library, format), ExistingFiles::kReplace);
    EXPECT_TRUE(result.failures.empty()) << ExportFailureText(result.failures.front());
    EXPECT_EQ(result.written, kGroup.size());
    for (const auto& [name, track] : kGroup) {
      SCOPED_TRACE(name);
      const std::string file = destination + "/abc/" + name + "." + FormatWord(format);
      const std::string want = Played({track});
      if (format == ExportFormat::kFlac) {
        EXPECT_EQ(FirstDifference(DecodedByFlac(file, scratch), want), "");
      }
      EXPECT_EQ(FirstDifference(DecodedBySox(file, scratch), want), "");
    }
  }
}

// A 440 Hz tone of `amplitude` for `seconds`, in the tracks' format.
std::string Tone(double amplitude, int seconds) {
  std::string bytes;
  for (int i = 0; i < 22050 * seconds; ++i) {
    const auto sample = static_cast<std::int16_t>(
        std::lround(amplitude * 32767 * std::sin(2 * M_PI * 440 * i / 22050.0)));
    for (int channel = 0; channel < 2; ++channel) {
      bytes.push_back(static_cast<char>(sample & 0xff));
      bytes.push_back(static_cast<char>((sample >> 8) & 0xff));
    }
  }
  return bytes;
}

// The figures of every "KEY=number" comment in a tool's output.
std::map<std::string, double> Figures(const std::string& text) {
  std::map<std::string, double> figures;
  const std::regex figure("(REPLAYGAIN_[A-Z_]+|R128_[A-Z_]+)=(-?[0-9]+(\\.[0-9]+)?)");
  for (std::sregex_iterator it(text.begin(), text.end(), figure), end; it != end; ++it)
    figures[(*it)[1]] = std::stod((*it)[2]);
  return figures;
}

TEST_F(ExportTest, TagsNameTheTrackGroupPlaceGenreAndLoudness) {
  // Half the amplitude is 6.02 dB quieter, whatever the loudness measure's weighting.
  game.WriteFile("Music/abc/abc_01.raw", Tone(0.5, 4));
  game.WriteFile("Music/abc/abc_02.raw", Tone(0.25, 4));
  game.WriteFile("Music/abc/abc_03.raw", test::IdentifiedTrackBytes(3, 400));  // nearly silent
  Library library{{{"abc", {"abc_02", "abc_01", "abc_03"}}}};
  Exported(PlanLibraryExport(library, ExportFormat::kFlac));
  const std::string loud = Comments(destination + "/abc/abc_01.flac");
  std::map<std::string, double> a = Figures(loud);
  std::map<std::string, double> b = Figures(Comments(destination + "/abc/abc_02.flac"));
  EXPECT_NEAR(b["REPLAYGAIN_TRACK_GAIN"] - a["REPLAYGAIN_TRACK_GAIN"], 6.02, 0.05);
  // A sine at 0.5 reads -6.7 LUFS or so (K-weighting lifts 440 Hz a little): 11 dB down to -18.
  EXPECT_NEAR(a["REPLAYGAIN_TRACK_GAIN"], -18 + 6.7, 1.0);
  EXPECT_NEAR(a["REPLAYGAIN_TRACK_PEAK"], 16384 / 32768.0, 1e-3);
  EXPECT_NEAR(b["REPLAYGAIN_TRACK_PEAK"], 8192 / 32768.0, 1e-3);
  // The album's figures are the same in every file, its gain between its tracks'.
  EXPECT_EQ(a["REPLAYGAIN_ALBUM_GAIN"], b["REPLAYGAIN_ALBUM_GAIN"]);
  EXPECT_GT(a["REPLAYGAIN_ALBUM_GAIN"], a["REPLAYGAIN_TRACK_GAIN"]);
  EXPECT_LT(a["REPLAYGAIN_ALBUM_GAIN"], b["REPLAYGAIN_TRACK_GAIN"]);
  EXPECT_NEAR(a["REPLAYGAIN_ALBUM_PEAK"], 16384 / 32768.0, 1e-3);
  // Music too quiet to measure gets a peak but no gain, which players then leave alone.
  std::map<std::string, double> quiet = Figures(Comments(destination + "/abc/abc_03.flac"));
  EXPECT_EQ(quiet.count("REPLAYGAIN_TRACK_GAIN"), 0u);
  EXPECT_EQ(quiet.count("REPLAYGAIN_TRACK_PEAK"), 1u);
  EXPECT_EQ(quiet["REPLAYGAIN_ALBUM_GAIN"], a["REPLAYGAIN_ALBUM_GAIN"]);

  // Opus: the R128 gains, in 256ths of a dB towards -23 LUFS.
  Exported(PlanLibraryExport(library, ExportFormat::kOpus));
  a = Figures(RunTool("opusinfo " + ShellQuoted(destination + "/abc/abc_01.opus")).output);
  b = Figures(RunTool("opusinfo " + ShellQuoted(destination + "/abc/abc_02.opus")).output);
  EXPECT_NEAR(b["R128_TRACK_GAIN"] - a["R128_TRACK_GAIN"], 6.02 * 256, 13);
  EXPECT_NEAR(a["R128_TRACK_GAIN"], (-23 + 6.7) * 256, 256);
  EXPECT_EQ(a["R128_ALBUM_GAIN"], b["R128_ALBUM_GAIN"]);
  EXPECT_EQ(a.count("REPLAYGAIN_TRACK_GAIN"), 0u);

  // WAV: the INFO chunk carries name, album, artist, number and genre.
  Exported(PlanLibraryExport(library, ExportFormat::kWav));
  const std::string wav = test::ReadBinaryFile(destination + "/abc/abc_01.wav");
  // Each text ends in a NUL, padded to an even size.
  for (const std::string& chunk : {std::string("INAM\x08\0\0\0abc_01\0", 15),
                                   std::string("IPRD\x18\0\0\0Orvane soundtrack: abc\0", 31),
                                   std::string("IART\x08\0\0\0Orvane\0", 15),
                                   std::string("ITRK\x02\0\0\0"
                                               "1\0",
                                               10),
                                   std::string("IGNR\x0c\0\0\0Soundtrack\0", 19)})
    EXPECT_NE(wav.find(chunk), std::string::npos) << chunk.substr(0, 4);
}

// 16-bit stereo at 22,050 Hz that goes on without a break: two tones and a little noise.
std::string ContinuousMusic(std::uint64_t frames) {
  std::string bytes;
  std::uint32_t noise = 12345;
  for (std::uint64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 22050;
    for (int channel = 0; channel < 2; ++channel) {
      noise = noise * 1664525 + 1013904223;
      const double value = 7000 * std::sin(2 * M_PI * 440 * t + channel) +
                           3000 * std::sin(2 * M_PI * 1234.5 * t) +
                           static_cast<double>(noise >> 22) - 512;
      const auto sample = static_cast<std::int16_t>(value);
      bytes.push_back(static_cast<char>(sample & 0xff));
      bytes.push_back(static_cast<char>((sample >> 8) & 0xff));
    }
  }
  return bytes;
}

// 16-bit stereo samples, as numbers.
std::vector<double> Samples(const std::string& bytes) {
  std::vector<double> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return samples;
}

// The signal-to-noise ratio of `got` against `want` over the frames [from, to), in dB.
double Snr(const std::vector<double>& got, const std::vector<double>& want, std::size_t from,
           std::size_t to) {
  double signal = 0, noise = 0;
  for (std::size_t i = 2 * from; i < 2 * to && i < got.size() && i < want.size(); ++i) {
    signal += want[i] * want[i];
    noise += (got[i] - want[i]) * (got[i] - want[i]);
  }
  return 10 * std::log10(signal / std::max(noise, 1e-9));
}

// The tags a player reads back from a file, by `metaflac` or `opusinfo`, names in capitals.
std::multimap<std::string, std::string> TagsOf(const std::string& file) {
  const bool flac = file.size() > 5 && file.substr(file.size() - 5) == ".flac";
  const Tool tool = RunTool(flac ? "metaflac --export-tags-to=- " + ShellQuoted(file)
                                 : "opusinfo " + ShellQuoted(file));
  EXPECT_EQ(tool.status, 0) << tool.output;
  std::multimap<std::string, std::string> tags;
  std::istringstream lines(tool.output);
  for (std::string line; std::getline(lines, line);) {
    if (!flac && (line.empty() || line[0] != '\t')) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(flac ? 0 : 1, equals - (flac ? 0 : 1));
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    tags.emplace(name, line.substr(equals + 1));
  }
  return tags;
}

// What a phone shows of an export: every file by artist and album artist "Orvane", a group's
// album named for the game and the group, its regular tracks numbered first and its transition
// pieces after them, with the total; a list exported per entry is one album of its own name,
// numbered in list order, with an .m3u8 of its files beside them. No date: the game tells none.
TEST_F(ExportTest, APhoneFilesTheExportByArtistAlbumAndNumber) {
  // Tones loud enough to measure, none as loud as another, so an album gain is one of its own.
  const std::pair<const char*, double> tracks[] = {
      {"abc_02", 0.5}, {"abc-in", 0.4}, {"abc_01", 0.3}, {"abc_fade", 0.2}, {"xyz_01", 0.1}};
  for (const auto& [name, amplitude] : tracks)
    game.WriteFile("Music/" + std::string(name).substr(0, 3) + "/" + name + ".raw",
                   Tone(amplitude, 1));
  const Library library{{{"abc", {"abc_02", "abc-in", "abc_01", "abc_fade"}}}};
  struct Case {
    std::string file;
    std::string album;
    std::string number;
    std::string total;
  };
  const std::vector<Case> groupFiles = {{"abc/abc_01", "Orvane soundtrack: abc", "1", "4"},
                                        {"abc/abc_02", "Orvane soundtrack: abc", "2", "4"},
                                        {"abc/abc-in", "Orvane soundtrack: abc", "3", "4"},
                                        {"abc/abc_fade", "Orvane soundtrack: abc", "4", "4"}};
  const std::vector<Case> listFiles = {{"01 xyz_01", "Evening", "1", "3"},
                                       {"02 abc_02", "Evening", "2", "3"},
                                       {"03 abc-in", "Evening", "3", "3"}};
  for (ExportFormat format : {ExportFormat::kFlac, ExportFormat::kOpus}) {
    SCOPED_TRACE(FormatWord(format));
    stdfs::remove_all(destination);
    ExportResult result = Exported(PlanLibraryExport(library, format));
    ASSERT_TRUE(result.failures.empty()) << ExportFailureText(result.failures.front());
    result = Exported(PlanListFiles({"xyz_01", "abc_02", "abc-in"}, format, "Evening"));
    ASSERT_TRUE(result.failures.empty()) << ExportFailureText(result.failures.front());
    const std::string gain =
        format == ExportFormat::kFlac ? "REPLAYGAIN_ALBUM_GAIN" : "R128_ALBUM_GAIN";
    for (const std::vector<Case>* album : {&groupFiles, &listFiles}) {
      std::set<std::string> albumGains;
      for (const Case& c : *album) {
        SCOPED_TRACE(c.file);
        const auto tags = TagsOf(destination + "/" + c.file + "." + FormatWord(format));
        const auto one = [&](const std::string& name) {
          EXPECT_EQ(tags.count(name), 1u) << name;
          return tags.count(name) == 1 ? tags.find(name)->second : "";
        };
        EXPECT_EQ(one("ARTIST"), "Orvane");
        EXPECT_EQ(one("ALBUMARTIST"), "Orvane");
        EXPECT_EQ(one("ALBUM"), c.album);
        EXPECT_EQ(one("TRACKNUMBER"), c.number);
        EXPECT_EQ(one("TRACKTOTAL"), c.total);
        EXPECT_EQ(one("TITLE"), c.file.substr(c.file.find_first_of("/ ") + 1));
        EXPECT_EQ(one("GENRE"), "Soundtrack");
        EXPECT_EQ(tags.count("DATE"), 0u);
        albumGains.insert(one(gain));
      }
      EXPECT_EQ(albumGains.size(), 1u);  // one album gain, over the whole album
    }
    const std::string ext = FormatWord(format);
    EXPECT_EQ(test::ReadBinaryFile(destination + "/Evening.m3u8"),
              "#EXTM3U\n01 xyz_01." + ext + "\n02 abc_02." + ext + "\n03 abc-in." + ext + "\n");
  }
}

// loudgain (libebur128 on what FFmpeg decodes) reads every album whole, a track of no whole frame
// among it, and its gains agree with the tags: within 0.05 dB for FLAC, 0.1 dB for Opus, whose
// decoded music is not the source's to the sample. (Short tones: over real music they agree
// closer.)
TEST_F(ExportTest, LoudgainReadsEachAlbumAndAgreesWithItsGains) {
  const std::pair<const char*, double> tones[] = {
      {"abc_01", 0.5}, {"abc_02", 0.3}, {"abc-in", 0.2}};
  for (const auto& [name, amplitude] : tones)
    game.WriteFile(std::string("Music/abc/") + name + ".raw", Tone(amplitude, 2));
  game.WriteFile("Music/abc/abc_03.raw", "\x01\x02");
  const Library library{{{"abc", {"abc_01", "abc_02", "abc_03", "abc-in"}}}};
  for (ExportFormat format : {ExportFormat::kFlac, ExportFormat::kOpus}) {
    SCOPED_TRACE(FormatWord(format));
    stdfs::remove_all(destination);
    const ExportPlan plan = PlanLibraryExport(library, format);
    const ExportResult result = Exported(plan);
    ASSERT_TRUE(result.failures.empty()) << ExportFailureText(result.failures.front());
    std::string files;
    for (const ExportItem& item : plan.items)
      files += " " + ShellQuoted(destination + "/" + item.file);
    const Tool loudgain = RunTool("loudgain -a -O -q" + files);
    ASSERT_EQ(loudgain.status, 0) << loudgain.output;
    // "File\tLoudness\t...\tGain\t...", a row per file and one for the album.
    std::map<std::string, double> gains;
    std::istringstream rows(loudgain.output);
    for (std::string row; std::getline(rows, row);) {
      std::vector<std::string> cells;
      std::istringstream fields(row);
      for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
      if (cells.size() > 8 && cells[0] != "File")
        gains[cells[0].substr(cells[0].rfind('/') + 1)] = std::atof(cells[8].c_str());
    }
    ASSERT_EQ(gains.size(), plan.items.size() + 1) << loudgain.output;
    const auto ours = [&](const ExportItem& item,
                          const std::string& name) -> std::optional<double> {
      const auto tags = TagsOf(destination + "/" + item.file);
      if (tags.count(name) == 0) return std::nullopt;
      const double value = std::atof(tags.find(name)->second.c_str());
      // R128 gains are in 256ths of a dB towards -23 LUFS; loudgain gives Opus's towards it too.
      return format == ExportFormat::kOpus ? value / 256 : value;
    };
    const double tolerance = format == ExportFormat::kFlac ? 0.05 : 0.1;
    const std::string prefix = format == ExportFormat::kFlac ? "REPLAYGAIN_" : "R128_";
    for (const ExportItem& item : plan.items) {
      SCOPED_TRACE(item.file);
      const std::optional<double> track = ours(item, prefix + "TRACK_GAIN");
      if (item.entries.front() == "abc_03") {
        EXPECT_FALSE(track.has_value());  // nothing to measure
        continue;
      }
      ASSERT_TRUE(track.has_value());
      EXPECT_NEAR(*track, gains[item.file.substr(4)], tolerance);
      EXPECT_NEAR(*ours(item, prefix + "ALBUM_GAIN"), gains["Album"], tolerance);
    }
  }
}

// A list's per-track Opus files are cut from one stream: each opens (also one of no whole frame
// and one of a single frame), is as long as its music to the sample at 48 kHz, and decoded one
// after another they join as cleanly as the inside of the one gapless file does.
TEST_F(ExportTest, PerTrackOpusFilesJoinAsCleanlyAsTheOneGaplessFile) {
  const std::vector<std::pair<std::string, std::uint64_t>> tracks = {
      {"abc_01", 30011}, {"abc_02", 0}, {"abc_03", 1}, {"abc_04", 17777}, {"abc_05", 24000}};
  std::uint64_t total = 0;
  for (const auto& t : tracks) total += t.second;
  const std::string music = ContinuousMusic(total);
  std::vector<TrackName> names;
  std::uint64_t at = 0;
  for (const auto& [name, frames] : tracks) {
    // The track of no whole frame still has a byte beyond its frames, as a cut file may.
    game.WriteFile("Music/abc/" + name + ".raw",
                   music.substr(at * 4, frames * 4) + (frames == 0 ? "\x01\x02" : ""));
    at += frames;
    names.push_back(name);
  }
  const ExportPlan perTrack = PlanListFiles(names, ExportFormat::kOpus, "list");
  ExportResult result = Exported(perTrack);
  ASSERT_TRUE(result.failures.empty()) << ExportFailureText(result.failures.front());
  result = Exported(PlanListOneFile(names, ExportFormat::kOpus, "all"));
  ASSERT_TRUE(result.failures.empty()) << ExportFailureText(result.failures.front());

  const auto decoded = [&](const std::string& file) {
    SCOPED_TRACE(file);
    const std::string path = destination + "/" + file;
    const Tool info = RunTool("opusinfo " + ShellQuoted(path));
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(info.output.find("WARNING"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("GENRE=Soundtrack"), std::string::npos) << info.output;
    const std::string wav = scratch.At("decoded.wav");
    const Tool decoder =
        RunTool("opusdec --quiet --rate 48000 " + ShellQuoted(path) + " " + ShellQuoted(wav));
    EXPECT_EQ(decoder.status, 0) << decoder.output;
    return DecodedBySox(wav, scratch);
  };
  std::string joined;
  std::vector<std::size_t> joins;  // where each file starts in the joined music, in 48 kHz frames
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const std::string file =
        decoded(PlanListFiles(names, ExportFormat::kOpus, "list").items[i].file);
    const double want = static_cast<double>(tracks[i].second) * 48000 / 22050;
    EXPECT_LT(std::abs(static_cast<double>(file.size() / 4) - want), 1.0) << tracks[i].first;
    // FFmpeg (mpv, ffplay) ends each file where opusdec does, but for one shorter than an Opus
    // packet (20 ms), whose end it does not trim.
    if (want >= 960) {
      const Tool ffmpeg =
          RunTool("ffmpeg -v error -y -i " +
                  ShellQuoted(destination + "/" +
                              PlanListFiles(names, ExportFormat::kOpus, "list").items[i].file) +
                  " -f s16le " + ShellQuoted(scratch.At("ffmpeg.raw")));
      EXPECT_EQ(ffmpeg.status, 0) << ffmpeg.output;
      EXPECT_EQ(test::ReadBinaryFile(scratch.At("ffmpeg.raw")).size(), file.size())
          << tracks[i].first;
    }
    joins.push_back(joined.size() / 4);
    joined += file;
  }
  const std::string whole = decoded("all.opus");
  EXPECT_EQ(joined.size(), whole.size());
  EXPECT_LT(std::abs(static_cast<double>(whole.size() / 4) - total * 48000.0 / 22050), 1.0);

  const std::string source = scratch.WriteFile("source.raw", music);
  const std::string reference = scratch.At("reference.raw");
  const Tool resampled = RunTool("sox -t raw -r 22050 -e signed -b 16 -c 2 " + ShellQuoted(source) +
                                 " -r 48000 -t raw " + ShellQuoted(reference));
  ASSERT_EQ(resampled.status, 0) << resampled.output;
  const std::vector<double> want = Samples(test::ReadBinaryFile(reference));
  const std::vector<double> cut = Samples(joined);
  const std::vector<double> one = Samples(whole);
  constexpr std::size_t kAround = 480;  // 10 ms each side of a join
  for (std::size_t i = 1; i < joins.size(); ++i) {
    SCOPED_TRACE("join before " + tracks[i].first);
    const std::size_t from = joins[i] > kAround ? joins[i] - kAround : 0;
    const double inOne = Snr(one, want, from, joins[i] + kAround);
    EXPECT_GT(Snr(cut, want, from, joins[i] + kAround), inOne - 3) << "one file: " << inOne;
  }
}

TEST_F(ExportTest, OneGaplessFilePlaysTheListWithoutAGapAndItsCueSheetMarksEachEntry) {
  // The same track twice, a track shorter than a CUE sheet's 75th of a second, odd lengths.
  Write({{"abc_01", {1, 4 * 10000 + 1}}, {"abc_02", {2, 4 * 100}}, {"xyz_01", {3, 4 * 7777 + 2}}});
  const std::vector<TrackName> names = {"abc_01", "abc_02", "xyz_01", "abc_01"};
  const std::vector<IdentifiedTrack> heard = {
      {1, 4 * 10000 + 1}, {2, 4 * 100}, {3, 4 * 7777 + 2}, {1, 4 * 10000 + 1}};
  const ExportResult result =
      Exported(PlanListOneFile(names, ExportFormat::kFlac, "Evening \"mix\""));
  ASSERT_TRUE(result.failures.empty()) << ExportFailureText(result.failures.front());
  EXPECT_EQ(FilesBelow(destination),
            (std::vector<std::string>{"Evening _mix_.cue", "Evening _mix_.flac"}));

  // sox plays it as the player would: every frame of every entry, back to back.
  const std::string played = DecodedBySox(destination + "/Evening _mix_.flac", scratch);
  const test::StreamCheck check = test::CheckIdentifiedStream(played, heard);
  EXPECT_TRUE(check.ok) << check.failure;
  EXPECT_EQ(check.leadingSilence, 0u);
  EXPECT_EQ(played.size(), Played(heard).size());
  EXPECT_NE(Comments(destination + "/Evening _mix_.flac").find("TITLE=Evening \"mix\""),
            std::string::npos);

  const std::string cue = test::ReadBinaryFile(destination + "/Evening _mix_.cue");
  EXPECT_NE(cue.find("TITLE \"Evening 'mix'\"\r\n"), std::string::npos) << cue;
  EXPECT_NE(cue.find("FILE \"Evening _mix_.flac\" WAVE\r\n"), std::string::npos) << cue;
  // abc_02 lasts a third of a CUE frame and starts on the same one as xyz_01: the sheet gives
  // that frame to xyz_01, whose music is heard from it.
  const std::vector<std::pair<std::string, std::uint64_t>> marked = {
      {"abc_01", 0}, {"xyz_01", 10100}, {"abc_01", 17877}};
  EXPECT_EQ(CueTracks(cue), marked.size()) << cue;
  for (std::size_t i = 0; i < marked.size() && i < CueTracks(cue); ++i) {
    SCOPED_TRACE(i);
    const CueEntry e = CueEntryAt(cue, i);
    EXPECT_EQ(e.number, static_cast<int>(i + 1));
    EXPECT_EQ(e.title, marked[i].first);
    // The nearest 75th of a second to the entry's first frame.
    EXPECT_LE(std::abs(static_cast<double>(e.cueFrame * kFramesPerCueFrame) -
                       static_cast<double>(marked[i].second)),
              kFramesPerCueFrame / 2.0);
  }
}

// Entries of no whole frame and of one frame, at the start and between longer ones: shntool
// splits the file by its sheet, and the pieces hold the whole music in order. (shntool reads a
// sheet's times as CD audio's, at twice our rate, so each list ends with a track longer than
// all before it, which keeps its split points inside the file.)
TEST_F(ExportTest, ACueSheetOfEntriesShorterThanItsFramesSplitsWithShntool) {
  Write({{"abc_01", {1, 4 * 10000}},
         {"abc_02", {2, 3}},
         {"abc_03", {3, 4}},
         {"abc_04", {4, 4 * 30000}},
         {"abc_05", {5, 4 * 100000}}});
  struct Case {
    std::vector<TrackName> names;
    std::vector<std::string> marked;  // the TRACKs' titles
  };
  const Case cases[] = {
      {{"abc_01", "abc_02", "abc_03", "abc_04"}, {"abc_01", "abc_04"}},
      {{"abc_02", "abc_03", "abc_01", "abc_04"}, {"abc_01", "abc_04"}},
      {{"abc_01", "abc_04", "abc_02", "abc_03", "abc_05"}, {"abc_01", "abc_04", "abc_05"}},
      {{"abc_02", "abc_01", "abc_03", "abc_02", "abc_04"}, {"abc_01", "abc_04"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.names));
    stdfs::remove_all(destination);
    const ExportResult result = Exported(PlanListOneFile(c.names, ExportFormat::kWav, "list"));
    ASSERT_TRUE(result.failures.empty()) << ExportFailureText(result.failures.front());
    const std::string cue = test::ReadBinaryFile(destination + "/list.cue");
    ASSERT_EQ(CueTracks(cue), c.marked.size()) << cue;
    for (std::size_t i = 0; i < c.marked.size(); ++i)
      EXPECT_EQ(CueEntryAt(cue, i).title, c.marked[i]);
    const std::string pieces = scratch.MakeFolder("pieces-" + std::to_string(&c - cases));
    const Tool split = RunTool("shnsplit -q -O always -d " + ShellQuoted(pieces) + " -f " +
                               ShellQuoted(destination + "/list.cue") + " -o wav " +
                               ShellQuoted(destination + "/list.wav"));
    ASSERT_EQ(split.status, 0) << split.output << cue;
    std::string joined;
    for (const std::string& piece : FilesBelow(pieces))
      joined += DecodedBySox(pieces + "/" + piece, scratch);
    EXPECT_EQ(joined, DecodedBySox(destination + "/list.wav", scratch));
  }
}

// The seek points of a FLAC file, as metaflac lists them.
std::string SeekPoints(const std::string& flac) {
  const Tool tool = RunTool("metaflac --list --block-type=SEEKTABLE " + ShellQuoted(flac));
  EXPECT_EQ(tool.status, 0) << tool.output;
  std::string points;
  std::istringstream lines(tool.output);
  for (std::string line; std::getline(lines, line);)
    if (line.find("point ") != std::string::npos) points += line + "\n";
  return points;
}

// A FLAC file has the seek table `flac -5` gives the same music: a point every ten seconds,
// each at the same frame and place. A file shorter than that still has its point at the start.
TEST_F(ExportTest, FlacFilesHaveTheSeekTableFlacWrites) {
  for (const auto& [name, seconds] : {std::pair{"abc_01", 35}, std::pair{"abc_02", 3}})
    game.WriteFile(std::string("Music/abc/") + name + ".raw", Tone(0.5, seconds));
  const ExportResult result =
      Exported(PlanLibraryExport({{{"abc", {"abc_01", "abc_02"}}}}, ExportFormat::kFlac));
  ASSERT_TRUE(result.failures.empty()) << ExportFailureText(result.failures.front());
  for (const char* name : {"abc_01", "abc_02"}) {
    SCOPED_TRACE(name);
    const std::string theirs = scratch.At(std::string(name) + ".flac");
    const Tool flac = RunTool(
        "flac -5 -s -f --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 "
        "--sample-rate=22050 -o " +
        ShellQuoted(theirs) + " " +
        ShellQuoted(game.At(std::string("Music/abc/") + name + ".raw")));
    ASSERT_EQ(flac.status, 0) << flac.output;
    const std::string points = SeekPoints(destination + "/abc/" + name + ".flac");
    EXPECT_NE(points, "");
    EXPECT_EQ(points, SeekPoints(theirs));
  }
}

TEST_F(ExportTest, NamesThatAreNotTextBecomeSafeFileNamesAndStayTextInTags) {
  const std::string name = "ab:\xe9?";  // Latin-1 é, and two characters FAT refuses
  Write({{name, {1, 400}}});
  const ExportResult result = Exported(PlanListFiles({name}, ExportFormat::kFlac, "list"));
  ASSERT_TRUE(result.failures.empty()) << ExportFailureText(result.failures.front());
  EXPECT_EQ(FilesBelow(destination), (std::vector<std::string>{"01 ab_%E9_.flac", "list.m3u8"}));
  EXPECT_NE(Comments(destination + "/01 ab_%E9_.flac").find("TITLE=ab:\xEF\xBF\xBD?"),
            std::string::npos);

  struct Case {
    std::string name;
    std::size_t maxBytes;
    std::string file;
  };
  const Case cases[] = {
      {"abc_01", 240, "abc_01"},
      {"ab\xff\xfe", 240, "ab%FF%FE"},                    // stray bytes apart by value
      {"gr\xc3\xbc\xc3\x9f", 240, "gr\xc3\xbc\xc3\x9f"},  // UTF-8 is kept
      {".hidden", 240, "_hidden"},
      {"trailing. ", 240, "trailing._"},
      {"a<b>c|d\\e\"f*", 240, "a_b_c_d_e_f_"},
      {std::string("tab\tnul\0x", 9), 240, "tab_nul_x"},
      {"", 240, "_"},
      {std::string(300, 'x'), 240, std::string(240, 'x')},
      // Cut between characters, never inside one.
      {"xx\xc3\xbc\xc3\xbc", 5, "xx\xc3\xbc"},
      {"xx\xe9\xe9", 6, "xx%E9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SafeFileName(c.name, c.maxBytes), c.file);
  }
}

TEST_F(ExportTest, AnExistingFileIsReplacedOnlyWhenAsked) {
  Write({{"abc_01", {1, 400}}, {"abc_02", {2, 800}}});
  const std::string kept = out.WriteFile("export/01 abc_01.flac", "mine");
  const ExportPlan plan = PlanListFiles({"abc_01", "abc_02"}, ExportFormat::kFlac, "list");
  EXPECT_EQ(ExistingTargets(plan, destination), std::vector<std::string>{"01 abc_01.flac"});

  ExportResult result = Exported(plan, ExistingFiles::kFail);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(ExportFailureText(result.failures[0]), "01 abc_01.flac: exists already");
  EXPECT_EQ(test::ReadBinaryFile(kept), "mine");
  EXPECT_EQ(result.written, 2u);  // the other one is written all the same, and the play list

  result = Exported(plan, ExistingFiles::kSkip);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(result.skipped, 3u);
  EXPECT_EQ(test::ReadBinaryFile(kept), "mine");

  result = Exported(plan, ExistingFiles::kReplace);
  EXPECT_EQ(result.written, 3u);
  EXPECT_EQ(FirstDifference(DecodedByFlac(kept, scratch), Played({{1, 400}})), "");
  EXPECT_EQ(FilesBelow(destination),
            (std::vector<std::string>{"01 abc_01.flac", "02 abc_02.flac", "list.m3u8"}));
}

TEST_F(ExportTest, AFolderInTheWayOfAFileIsToldAsOneAndLeftAlone) {
  Write({{"abc_01", {1, 400}}, {"abc_02", {2, 800}}});
  out.WriteFile("export/01 abc_01.flac/mine", "mine");
  const ExportPlan plan = PlanListFiles({"abc_01", "abc_02"}, ExportFormat::kFlac, "list");
  for (ExistingFiles existing :
       {ExistingFiles::kFail, ExistingFiles::kSkip, ExistingFiles::kReplace}) {
    SCOPED_TRACE(static_cast<int>(existing));
    const ExportResult result = Exported(plan, existing);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(ExportFailureText(result.failures[0]),
              "01 abc_01.flac: a folder of that name is in the way");
    EXPECT_EQ(FilesBelow(destination),
              (std::vector<std::string>{"01 abc_01.flac/mine", "02 abc_02.flac", "list.m3u8"}));
  }
}

TEST_F(ExportTest, ATrackMissingSinceTheScanFailsAloneAndLeavesNoFile) {
  Write({{"abc_01", {1, 400}}, {"abc_02", {2, 800}}, {"abc_03", {3, 1200}}});
  const ExportPlan plan =
      PlanListFiles({"abc_01", "abc_02", "abc_03"}, ExportFormat::kFlac, "list");
  stdfs::remove(game.At("Music/abc/abc_02.raw"));
  ExportResult result = Exported(plan);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(ExportFailureText(result.failures[0]), "02 abc_02.flac: track abc_02: File not found");
  EXPECT_EQ(FilesBelow(destination),
            (std::vector<std::string>{"01 abc_01.flac", "03 abc_03.flac", "list.m3u8"}));

  // In one gapless file a hole would be a gap: the file is not written at all.
  result = Exported(PlanListOneFile({"abc_01", "abc_02"}, ExportFormat::kWav, "list"));
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(ExportFailureText(result.failures[0]), "list.wav: track abc_02: File not found");
  EXPECT_EQ(FilesBelow(destination),
            (std::vector<std::string>{"01 abc_01.flac", "03 abc_03.flac", "list.m3u8"}));
}

TEST_F(ExportTest, AFolderThatCannotBeWrittenIsToldOnceAndNothingIsLeft) {
  Write({{"abc_01", {1, 400}}, {"abc_02", {2, 800}}});
  const ExportPlan plan = PlanListFiles({"abc_01", "abc_02"}, ExportFormat::kFlac, "list");
  // A file where the folder should be.
  out.WriteFile("file", "x");
  ExportResult result = Exported(plan, ExistingFiles::kFail, out.At("file/export"));
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(ExportFailureText(result.failures[0]), out.At("file/export") + ": Invalid filename");

  // A folder of someone else's.
  const std::string locked = out.MakeFolder("locked");
  chmod(locked.c_str(), 0555);
  test::OpenPathToOthers(out.path());
  test::OpenPathToOthers(game.path());
  chmod(game.At("Music/abc/abc_01.raw").c_str(), 0644);
  chmod(game.At("Music/abc/abc_02.raw").c_str(), 0644);
  const std::string gamePath = game.path();
  const int code = test::RunUnprivileged([&] {
    Export run(GameFolder(gamePath), plan, {locked, ExistingFiles::kFail});
    const ExportResult r = run.Wait();
    if (r.failures.size() != 1 || r.written != 0) return 1;
    return ExportFailureText(r.failures[0]) == locked + ": File access denied" ? 0 : 2;
  });
  if (code < 0) GTEST_SKIP() << "cannot run an export as an unprivileged user here";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FilesBelow(locked), std::vector<std::string>{});
}

TEST_F(ExportTest, CancelLeavesOnlyWholeFiles) {
  std::vector<std::pair<std::string, IdentifiedTrack>> tracks;
  std::vector<TrackName> names;
  for (int i = 1; i <= 12; ++i) {
    const std::string name = "abc_" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    tracks.push_back({name, {i, 4 * 22050 * 20}});  // 20 s each
    names.push_back(name);
  }
  Write(tracks);
  Export run(GameFolder(game.path()), PlanListFiles(names, ExportFormat::kFlac, "list"),
             {destination, ExistingFiles::kFail, 2});
  while (run.Progress().doneBytes == 0 && !run.Done()) usleep(1000);
  run.Cancel();
  const ExportResult result = run.Wait();
  EXPECT_TRUE(result.cancelled);
  EXPECT_TRUE(result.failures.empty());
  // No temporary file is left, and whatever file is there decodes whole.
  for (const std::string& file : FilesBelow(destination)) {
    SCOPED_TRACE(file);
    EXPECT_EQ(file.find(".part"), std::string::npos);
    const int id = std::stoi(file.substr(0, file.find(' ')));
    EXPECT_EQ(FirstDifference(DecodedByFlac(destination + "/" + file, scratch),
                              Played({tracks[id - 1].second})),
              "");
  }
  EXPECT_LT(FilesBelow(destination).size(), names.size());
}

// A file too large for what may be written (the process's file size limit, with SIGXFSZ
// ignored, makes the write that reaches it fail with EFBIG, as FAT does past 4 GiB) fails
// alone, with nothing of it left; the files that fit are written.
TEST_F(ExportTest, AFileTooLargeFailsAloneAndLeavesNoPartialFile) {
  Write({{"abc_01", {1, 4 * 1000}},
         {"abc_02", {2, 4 * 22050 * 10}},
         {"abc_03", {3, 4 * 1000}},
         {"abc_04", {4, 4 * 1000}}});
  const ExportPlan plan =
      PlanListFiles({"abc_01", "abc_02", "abc_03", "abc_04"}, ExportFormat::kWav, "list");
  const std::string gamePath = game.path();
  const std::string to = destination;
  const int code = test::RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 252;
    Export run(GameFolder(gamePath), plan, {to, ExistingFiles::kFail, 1});
    const ExportResult r = run.Wait();
    if (r.failures.size() != 1 || r.written != 4) return 1;  // the play list is the fourth
    return ExportFailureText(r.failures[0]) == "02 abc_02.wav: I/O error 27" ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FilesBelow(destination), (std::vector<std::string>{"01 abc_01.wav", "03 abc_03.wav",
                                                               "04 abc_04.wav", "list.m3u8"}));
}

// A full disk, on a small disk of its own filled for real (a tmpfs mount, which needs root),
// stops the export: each file after it would fail the same way. Nothing partial is left.
TEST_F(ExportTest, AFullDiskStopsTheExportAndLeavesNoPartialFile) {
  const std::string disk = out.MakeFolder("disk");
  if (const std::string why = MountSmallDisk(disk); !why.empty()) GTEST_SKIP() << why;
  Write({{"abc_01", {1, 4 * 1000}}, {"abc_02", {2, 4 * 22050 * 10}}, {"abc_03", {3, 4 * 100}}});
  const auto [result, left, told] =
      OntoDisk(disk, PlanListFiles({"abc_01", "abc_02", "abc_03"}, ExportFormat::kWav, "list"));
  ASSERT_EQ(result.failures.size(), 2u) << told;
  // The largest file goes first, and finds the disk full.
  EXPECT_EQ(ExportFailureText(result.failures[0]), "02 abc_02.wav: Disk full");
  EXPECT_EQ(ExportFailureText(result.failures[1]),
            "the disk is full: the export stopped, 2 more files were not written");
  EXPECT_EQ(left, std::vector<std::string>{});
}

// An album's files get their names together, once its gain is known: an album that lost a file
// to the full disk leaves nothing under its files' names, one finished before stays whole.
TEST_F(ExportTest, AFullDiskLeavesNoPartOfAnAlbumUnderItsNames) {
  const std::string disk = out.MakeFolder("disk");
  if (const std::string why = MountSmallDisk(disk); !why.empty()) GTEST_SKIP() << why;
  // Largest first: abc's one file, then xyz_01, which fits, and xyz_02, which does not.
  Write({{"abc_01", {1, 100000}}, {"xyz_01", {2, 90000}}, {"xyz_02", {3, 90000}}});
  const Library library{{{"abc", {"abc_01"}}, {"xyz", {"xyz_01", "xyz_02"}}}};
  const auto [result, left, told] = OntoDisk(disk, PlanLibraryExport(library, ExportFormat::kWav));
  EXPECT_EQ(told,
            "xyz/xyz_02.wav: Disk full\n"
            "the disk is full: the export stopped, 1 more file was not written\n");
  EXPECT_EQ(left, std::vector<std::string>{"abc/abc_01.wav"});
  EXPECT_EQ(result.written, 1u);
}

}  // namespace
}  // namespace orvane
