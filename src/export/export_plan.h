#pragma once
// What an export writes: one output file per item, each made of one or more entries played one
// after another (several for the one gapless file of a whole list), with the tags it carries.
// Items of one album share the album's ReplayGain figures: a group of the library, or a list
// exported together.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "library/library_scan.h"
#include "library/track_names.h"

namespace orvane {

// The genre every exported file is tagged with, and its artist and album artist: what a phone
// files the music under.
inline constexpr char kExportGenre[] = "Soundtrack";
inline constexpr char kExportArtist[] = "Orvane";

enum class ExportFormat { kFlac, kWav, kOpus };

// "flac", "wav", "opus": the file name extension, also the word the command line takes.
const char* FormatWord(ExportFormat format);
std::optional<ExportFormat> FormatFromWord(const std::string& word);

struct ExportItem {
  std::string file;                // relative to the destination, '/'-separated, with extension
  std::vector<TrackName> entries;  // played one after another, with no gap
  std::string title;               // the tags, as UTF-8 text
  std::string album;
  int trackNumber = 0;  // 0: none
  int trackTotal = 0;   // the album's files; 0: none
  std::size_t albumIndex = 0;
};

struct ExportPlan {
  ExportFormat format = ExportFormat::kFlac;
  std::vector<ExportItem> items;
  std::size_t albums = 0;
  // For the one gapless file: the CUE sheet's path relative to the destination, written beside
  // it, with a track per entry.
  std::optional<std::string> cueSheet;
  // For a list exported one file per entry: the play list (.m3u8) of its files in list order,
  // beside them, which phones and car stereos read.
  std::optional<std::string> playList;
};

// The album name of a group of the library: "Orvane soundtrack: abc".
std::string GroupAlbum(const std::string& group);

// The whole library, as <group>/<track>.<ext>; each group is an album (GroupAlbum). Its regular
// tracks come first, in the order a group is added to the play list, numbered from 1; its
// transition pieces follow in the same order, numbered after them. The track total counts both.
ExportPlan PlanLibraryExport(const Library& library, ExportFormat format);

// A play list, one file per entry, "<place> <track>.<ext>", numbered by place: one album named
// `listName`, with "<listName>.m3u8" beside the files.
ExportPlan PlanListFiles(const std::vector<TrackName>& names, ExportFormat format,
                         const std::string& listName);

// A play list as one gapless file "<listName>.<ext>" with "<listName>.cue" beside it.
ExportPlan PlanListOneFile(const std::vector<TrackName>& names, ExportFormat format,
                           const std::string& listName);

}  // namespace orvane
