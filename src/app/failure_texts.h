#pragma once
// The texts of the player's own failure reports: tracks a loaded list could not open, tracks
// playback had to skip, and the sound device that would not open. Each report is one box,
// however many entries failed.

#include <string>
#include <vector>

#include "playback/feeder.h"
#include "playlist/playlist.h"

namespace orvane {

// "<name> could not be opened: File not found" and, when more failed, how many more.
// Empty when nothing failed.
std::string LoadFailureText(const AddFailures& failures);

// The same for entries that playback skipped because they could not be loaded when their turn
// came. Empty when the list is empty.
std::string FeedFailureText(const std::vector<FeedFailure>& failures);

// Play without a sound device: what failed and the sound system's reason.
std::string DeviceFailureText(const std::string& reason);

}  // namespace orvane
