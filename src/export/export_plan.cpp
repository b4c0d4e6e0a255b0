/*
 * Turns a library or a list of track names into an ExportPlan: output paths, tags and album
 * indexes. The three planners each set the format first, because the file extension comes from it,
 * and then fill the items. The two that can produce several files end with a pass over all the
 * items that makes colliding paths distinct. Track text takes two routes: through SafeFileName
 * into paths, and through NameAsText into tags.
 */
#include "export/export_plan.h"

#include <algorithm>
#include <set>

#include "export/safe_file_name.h"
#include "platform/file_system.h"
#include "platform/locale_text.h"
#include "playlist/playlist.h"

namespace orvane {

namespace {

// Two items must never write the same file, also on a file system that ignores case (or
// after two names became the same safe name): a later one gets " (2)", " (3)", ...
void KeepFilesApart(ExportPlan& plan) {
  // Holds folded names, so that names differing only in case count as the same.
  std::set<std::string> taken;
  const std::string extension = std::string(".") + FormatWord(plan.format);
  for (ExportItem& item : plan.items) {
    // Relies on each path ending in the extension of plan.format, so the format must be set before
    // this runs.
    const std::string stem = item.file.substr(0, item.file.size() - extension.size());
    std::string file = item.file;
    // The insert both tests a name and claims it. With "a.flac", "a.flac" and "a (2).flac", the
    // second becomes "a (2).flac" and the third, now taken, "a (2) (2).flac".
    for (int copy = 2; !taken.insert(fs::FoldedName(file)).second; ++copy)
      file = stem + " (" + std::to_string(copy) + ")" + extension;
    item.file = file;
  }
}

// "01", "02", ... as wide as the largest place needs, at least two digits.
std::string Place(std::size_t place, std::size_t count) {
  std::string digits = std::to_string(place);
  // For 120 entries the width is 3, so place 7 gives "007" and the names sort in list order.
  const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
  return std::string(width - std::min(width, digits.size()), '0') + digits;
}

}  // namespace

const char* FormatWord(ExportFormat format) {
  switch (format) {
    case ExportFormat::kFlac:
      return "flac";
    case ExportFormat::kWav:
      return "wav";
    case ExportFormat::kOpus:
      return "opus";
  }
  return "flac";
}

std::optional<ExportFormat> FormatFromWord(const std::string& word) {
  // Compares with FormatWord's own words, exactly and with case, so the two directions agree; a
  // new format must be added to this list too.
  for (ExportFormat format : {ExportFormat::kFlac, ExportFormat::kWav, ExportFormat::kOpus})
    if (word == FormatWord(format)) return format;
  return std::nullopt;
}

std::string GroupAlbum(const std::string& group) {
  return std::string(kExportArtist) + " soundtrack: " + NameAsText(group);
}

ExportPlan PlanLibraryExport(const Library& library, ExportFormat format) {
  ExportPlan plan;
  plan.format = format;
  const std::string extension = std::string(".") + FormatWord(format);
  for (const LibraryGroup& group : library.groups) {
    // An empty group takes no album index, so the indexes run from 0 to plan.albums - 1 without a
    // gap.
    if (group.tracks.empty()) continue;
    const std::size_t album = plan.albums++;
    std::vector<TrackName> tracks = RegularTracksInOrder(group.name, group.tracks);
    std::vector<TrackName> transitions;
    for (const TrackName& track : group.tracks)
      if (!IsRegularTrack(group.name, track)) transitions.push_back(track);
    std::stable_sort(transitions.begin(), transitions.end(),
                     [](const TrackName& a, const TrackName& b) {
                       const int order = locale_text::CompareIgnoringCase(a, b);
                       // Names equal but for case fall back to an exact comparison, so their order
                       // doesn't depend on the order in the group.
                       return order != 0 ? order < 0 : a < b;
                     });
    tracks.insert(tracks.end(), transitions.begin(), transitions.end());
    const int total = static_cast<int>(tracks.size());
    int number = 0;
    for (const TrackName& track : tracks)
      plan.items.push_back({SafeFileName(group.name) + "/" + SafeFileName(track) + extension,
                            {track},
                            NameAsText(track),
                            GroupAlbum(group.name),
                            ++number,
                            total,
                            album});
  }
  KeepFilesApart(plan);
  return plan;
}

ExportPlan PlanListFiles(const std::vector<TrackName>& names, ExportFormat format,
                         const std::string& listName) {
  ExportPlan plan;
  plan.format = format;
  if (names.empty()) return plan;
  plan.albums = 1;
  const std::string extension = std::string(".") + FormatWord(format);
  const int total = static_cast<int>(names.size());
  // The place in front also keeps a track listed twice apart, as "01 x" and "03 x" for instance.
  for (std::size_t i = 0; i < names.size(); ++i)
    plan.items.push_back({Place(i + 1, names.size()) + " " + SafeFileName(names[i]) + extension,
                          {names[i]},
                          NameAsText(names[i]),
                          NameAsText(listName),
                          static_cast<int>(i + 1),
                          total,
                          0});
  KeepFilesApart(plan);
  plan.playList = SafeFileName(listName) + ".m3u8";
  return plan;
}

ExportPlan PlanListOneFile(const std::vector<TrackName>& names, ExportFormat format,
                           const std::string& listName) {
  ExportPlan plan;
  plan.format = format;
  if (names.empty()) return plan;
  plan.albums = 1;
  const std::string stem = SafeFileName(listName);
  plan.items.push_back({stem + "." + FormatWord(format), names, NameAsText(listName),
                        NameAsText(listName), 0, 0, 0});
  plan.cueSheet = stem + ".cue";
  return plan;
}

}  // namespace orvane
