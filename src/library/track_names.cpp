/*
 * Converts between track names and file paths by plain string work, without touching the disk.
 * Building a path joins the group folder and the file entry, both derived from the same name;
 * going back cuts the extension off. Group lengths and positions count characters, while the
 * extension is measured in bytes.
 */
#include "library/track_names.h"

#include "platform/locale_text.h"
#include "platform/name_text.h"

namespace orvane {

namespace {
constexpr char kExtension[] = ".raw";
// sizeof counts the closing NUL too, so 5 - 1 gives 4.
constexpr std::size_t kExtensionLength = sizeof(kExtension) - 1;
constexpr std::size_t kGroupFolderCharacters = 3;
constexpr std::size_t kRegularTrackCharacters = 6;
constexpr std::size_t kUnderscoreIndex = 3;
}  // namespace

std::string TrackFileName(const TrackName& name) {
  return "music/" + TrackGroup(name) + "/" + TrackFileEntry(name);
}

std::string TrackFileEntry(const TrackName& name) {
  return name + kExtension;
}

std::string TrackGroup(const TrackName& name) {
  return name_text::FirstCharacters(name, kGroupFolderCharacters);
}

bool IsRegularTrack(const std::string& group, const TrackName& track) {
  const std::size_t characters = name_text::CharacterCount(track);
  if (characters != kRegularTrackCharacters) return false;
  if (name_text::CharacterAt(track, kUnderscoreIndex) != "_") return false;
  const std::size_t groupCharacters = name_text::CharacterCount(group);
  if (characters < groupCharacters) return false;
  // The prefix is cut by the group's character count, not its bytes: for group "abc", "ABC_01"
  // yields "ABC", which matches when case is ignored.
  return locale_text::CompareIgnoringCase(name_text::FirstCharacters(track, groupCharacters),
                                          group) == 0;
}

// The ending is not checked, so test with HasTrackExtension first: "abc_01.RAW" gives "abc_01",
// but "notes.text" would give "notes.".
TrackName TrackNameFromFile(const std::string& fileName) {
  if (fileName.size() < kExtensionLength) return "";
  return fileName.substr(0, fileName.size() - kExtensionLength);
}

bool HasTrackExtension(const std::string& fileName) {
  // A file called just ".raw" would give a track without a name, which can be neither located
  // nor stored in a play list: it is not a track.
  if (fileName.size() <= kExtensionLength) return false;
  return locale_text::SameIgnoringAsciiCase(
      std::string_view(fileName).substr(fileName.size() - kExtensionLength), kExtension);
}

}  // namespace orvane
