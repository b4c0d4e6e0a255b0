#pragma once
// The player engine. It owns everything the player acts on: the game folder, the scanned
// library, the play list with its total, the feeder's two slots and the output device. Its
// verbs are the operations a person can ask for; the window, the media keys, the tests and the
// benchmarks are its callers and own none of the logic. Every verb returns what went wrong as a
// value (see platform/failure.h); nothing here shows anything.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/game_folder.h"
#include "library/library_scan.h"
#include "platform/failure.h"
#include "playback/feeder.h"
#include "playback/wave_out.h"
#include "playlist/playlist.h"

namespace orvane {

// A node of the library: a group, or one track of it (by index into Library).
struct LibraryNode {
  std::size_t group = 0;
  std::optional<std::size_t> track;  // none: the group itself
};

// What one tick gives the window: the figures of the time display, the entries the feed step
// had to skip because they could not be loaded when their turn came, and, when the sound device
// was lost and could not be opened again, that failure (playback has then stopped).
struct TickReport {
  std::uint64_t elapsedBytes = 0;
  std::uint64_t totalBytes = 0;
  std::vector<Failure> skipped;
  std::optional<Failure> deviceLost;
};

// How long a lost device is tried again before playback gives up: a restarted sound server, or
// a new default device, is usually back within this time.
inline constexpr std::chrono::milliseconds kDeviceRetryTime{2000};

// The entry being heard, and how far into it the device has played.
struct HeardTrack {
  std::size_t entry = 0;  // index into the play list
  TrackName name;
  std::uint64_t lengthBytes = 0;    // whole-frame bytes
  std::uint64_t positionBytes = 0;  // within the track
};

class Player {
 public:
  // `clientName` is what the sound system shows for our stream.
  Player(GameFolder game, std::string clientName);
  // Stops and closes the device before the slot buffers it may be reading are released.
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  const GameFolder& game() const { return game_; }

  // Opens the output device, waiting for the outcome (up to kOpenLimit); an open one is kept.
  // For callers that may wait: the window begins the open instead.
  std::optional<Failure> OpenDevice();
  // Begins opening the output device and returns at once. At start-up a failure is no reason to
  // stop: Play tries again and says why when it cannot.
  void BeginOpeningDevice();
  bool DeviceOpen() const { return device_.IsOpen(); }

  // Scans the Music folder into the library; done once, at start-up.
  const Library& Scan();
  const Library& library() const { return library_; }

  // Add: a track node adds that track; a group node adds the group's regular tracks in name
  // order, and its first track that cannot be opened ends the group's additions (the names
  // before it and the failing one stay listed). A node that is not in the library adds nothing.
  std::optional<Failure> Add(const LibraryNode& node);
  // Appends names as a loaded list does: each is listed, a track that cannot be opened stays
  // listed without adding to the total, and the rest are still added.
  std::vector<Failure> AddNames(const std::vector<TrackName>& names);

  // Clear list: stops playback when it runs, then empties the list and its total.
  void Clear();
  // Load list: stops playback when it runs, reads the file whole and replaces the list with
  // its names. A file that cannot be read leaves the list as it was and comes back as a failure
  // with no name; tracks that cannot be opened stay listed and come back by name.
  std::vector<Failure> Load(const std::string& path);
  // Save list: writes the list to `path`; a failure leaves any former file whole.
  std::optional<Failure> Save(const std::string& path) const;

  // Play from the first entry. Without a device it tries to open one; if that fails playback
  // stays stopped and the failure says why. A device still opening after a moment is waited for
  // by the ticks, as a lost one is, and a failure then comes in the tick's report. Queues
  // nothing itself: the next tick does.
  std::optional<Failure> Play();
  // Stop: silence at once; Play starts again from the first entry.
  void Stop();
  // As the window closes: stops playback and closes the device.
  void Shutdown();

  // The time display's figures and then the feed step, as every 100 ms tick runs them. A device
  // lost while playing is noticed here: each tick tries to open it again, for up to
  // kDeviceRetryTime, while the clock stands; once it is back, playback goes on from a little
  // before where the sound was, and the rest of the list follows without a gap. When it does
  // not come back, playback stops and the report says why.
  TickReport Tick();

  bool Playing() const { return feeder_.Playing; }
  std::uint64_t Elapsed() const { return elapsedBase_ + device_.Position(); }
  // A lost device is being opened again.
  bool Recovering() const { return recovery_.has_value(); }
  std::uint64_t Total() const { return playlist_.TotalBytes; }
  const std::vector<TrackName>& List() const { return playlist_.names; }
  // Changes whenever the list is replaced or emptied (not when it grows), so a view can tell
  // an append from a new list.
  std::uint64_t ListGeneration() const { return listGeneration_; }
  // Every entry has been queued and the device has played it out (or has no device to play it).
  bool PlayedOut() const {
    return !recovery_ && orvane::PlayedOut(feeder_, playlist_.names.size());
  }
  // The entry sounding now; none while stopped, or silent at the end of the list.
  std::optional<HeardTrack> Heard() const;
  // The feeder's state, for tests that check what was queued when.
  const FeederState& Feeder() const { return feeder_; }

 private:
  struct Recovery {
    std::chrono::steady_clock::time_point giveUpAt;
    std::uint64_t resumeAt = 0;                        // the stream position to go on from
    int failureCode = failure_code::kSoundDeviceLost;  // what giving up reports
  };

  // Notices a lost device and tries to open it again; true while the device is not there.
  bool KeepDevice(TickReport& report);
  // Queues what the slots still hold from stream position `at` on, on a just-opened device.
  void Resume(std::uint64_t at);

  GameFolder game_;
  std::string clientName_;
  Library library_;
  Playlist playlist_;
  std::uint64_t listGeneration_ = 0;
  // The device counts from 0 at every open; after a reopen the stream went on from here.
  std::uint64_t elapsedBase_ = 0;
  std::uint64_t elapsedAtLastTick_ = 0;  // while the device was open
  std::optional<Recovery> recovery_;
  // Members go in reverse order: the device is closed before the slot buffers it may still be
  // reading (and the destructor closes it first in any case).
  FeederState feeder_;
  WaveOut device_;
};

}  // namespace orvane
