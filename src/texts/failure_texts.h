#pragma once
// The texts a person is shown for the player's failures, in one place for every front end: the
// Qt window, the export command and any other window build the same reports from these. Plain
// C++: each text is a UTF-8 or byte string, shown by the front end as it shows its own texts. A
// report of several entries is one text, however many failed: the first failure, and how many
// more.

#include <string>
#include <vector>

#include "platform/failure.h"

namespace orvane {

inline constexpr char kOutOfMemoryText[] = "Out of memory";

// The text for one failure: the file error's text ("File not found", ...), "Out of memory", or
// what became of the sound device with the sound system's reason.
std::string FailureText(const Failure& failure);

// What a report of several entries is about.
enum class Report {
  kNotOpened,  // tracks of a loaded list that could not be opened (they stay listed)
  kSkipped,    // entries playback could not load when their turn came (they were skipped)
};

// "<name> could not be opened: File not found. It stays in the list." (or "... could not be
// played and was skipped: ...") and, when more failed, how many more. Empty when none failed.
std::string ReportText(Report report, const std::vector<Failure>& failures);

// What adding tells of the tracks that could not be opened: for a track picked alone, its error
// alone, as it concerns the track just picked; for a group, each track that failed, as a loaded
// list's report does. Empty when none failed.
std::string AddedReportText(bool oneTrack, const std::vector<Failure>& failures);

}  // namespace orvane
