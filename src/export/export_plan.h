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

// The genre every exported file is tagged with.
inline constexpr char kExportGenre[] = "Soundtrack";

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
  std::size_t albumIndex = 0;
};

struct ExportPlan {
  ExportFormat format = ExportFormat::kFlac;
  std::vector<ExportItem> items;
  std::size_t albums = 0;
  // For the one gapless file: the CUE sheet's path relative to the destination, written beside
  // it, with a track per entry.
  std::optional<std::string> cueSheet;
};

// The whole library, as <group>/<track>.<ext>; each group is an album, its tracks numbered in
// the library's order.
ExportPlan PlanLibraryExport(const Library& library, ExportFormat format);

// A play list, one file per entry, "<place> <track>.<ext>", numbered by place; the whole list
// is one album, each entry tagged with its own group as the album's name.
ExportPlan PlanListFiles(const std::vector<TrackName>& names, ExportFormat format);

// A play list as one gapless file "<listName>.<ext>" with "<listName>.cue" beside it.
ExportPlan PlanListOneFile(const std::vector<TrackName>& names, ExportFormat format,
                           const std::string& listName);

}  // namespace orvane
