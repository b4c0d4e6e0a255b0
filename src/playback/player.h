#pragma once
// The player engine. It owns everything the player acts on: the game folder, the scanned
// library, the play list with its total, the feeder's two slots and the output device. Its
// verbs are the operations a person can ask for; the window, the media keys, the tests and the
// benchmarks are its callers and own none of the logic. Every verb returns what went wrong as a
// value (see platform/failure.h); nothing here shows anything.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/game_folder.h"
#include "library/library_scan.h"
#include "platform/failure.h"
#include "playback/feeder.h"
#include "playback/output/device_failure.h"
#include "playback/output/wave_out.h"
#include "playlist/playlist.h"
#include "playlist/playlist_file.h"

namespace orvane {

// What one tick gives the window: the figures of the time display, the entries the feed step
// had to skip because they could not be loaded when their turn came, and, when the sound device
// was lost and could not be opened again, that failure (playback has then stopped).
struct TickReport {
  std::uint64_t elapsedBytes = 0;
  std::uint64_t totalBytes = 0;
  std::vector<Failure> skipped;
  std::optional<Failure> deviceLost;
};

// How often a front end runs Tick: the time display's rate, and the feed step's. Every front
// end's timer runs at this interval.
inline constexpr std::chrono::milliseconds kTick{100};

// How long a lost device is tried again before playback gives up: a restarted sound server, or
// a new default device, is usually back within this time.
inline constexpr std::chrono::milliseconds kDeviceRetryTime{2000};

// Where playback stands. One value, moved only by the verbs and the tick; everything shown of
// playback (the buttons' captions, the media keys' status) is read from it.
enum class Transport {
  kStopped,     // nothing plays; Play starts from the first entry
  kPlaying,     // the list is being fed to the device
  kPaused,      // held where it was: what was queued stays queued, and the clock stands
  kPlayedOut,   // every entry was queued and heard; entries appended later are still played
  kRecovering,  // the device is being opened: lost while playing, or still opening at Play
};

// What a front end asks of the transport: the window's Play/Stop button and the media keys
// alike. The engine alone decides what each comes to in the state playback is in (VerbFor).
enum class Command {
  kPlayStop,   // the window's one button: Play when stopped, goes on from a pause, else Stop
  kPlay,       // from the first entry; goes on from a pause; nothing while sounding
  kPause,      // holds what plays; nothing otherwise
  kPlayPause,  // Pause while playing, goes on from a pause, else Play
  kStop,       // stops whatever playback is doing
};

// What a command comes to: one of the engine's verbs, or nothing.
enum class Verb { kNone, kPlay, kResume, kPause, kStop };

// The entry being heard, and how far into it the device has played.
struct HeardTrack {
  std::size_t entry = 0;  // index into the play list
  TrackName name;
  std::uint64_t lengthBytes = 0;    // whole-frame bytes
  std::uint64_t positionBytes = 0;  // within the track
};

// What the engine plays through: the factory of its output device, and the clock that times a
// lost device's retries. The player's own are the sound system and the steady clock; tests
// bring a device of their own that plays in virtual time, and that time as the clock.
struct PlaybackSeam {
  using Clock = DeviceClock;
  OutputFactory output = SystemOutput;
  Clock now = [] { return std::chrono::steady_clock::now(); };
  // Where the device is opened and closed: the device thread, so the caller never waits on a
  // sound system that does not answer.
  DeviceJobs jobs;
};

class Player {
 public:
  // `clientName` is what the sound system shows for our stream.
  Player(GameFolder game, std::string clientName, PlaybackSeam seam = {});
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
  // Our stream's volume on the sound server, where the device has one (see WaveOut::Volume).
  std::optional<double> Volume() const { return device_.Volume(); }
  bool SetVolume(double level) { return device_.SetVolume(level); }

  // Scans the Music folder into the library; done once, at start-up.
  const Library& Scan();
  const Library& library() const { return library_; }

  // Add: a track node adds that track; a group node adds the group's regular tracks in name
  // order. A track that cannot be opened stays listed, the rest of its group is still added,
  // and each such track comes back once, by name. A node that is not in the library adds
  // nothing.
  std::vector<Failure> Add(const LibraryNode& node);
  // Appends names as a loaded list does: each is listed, a track that cannot be opened stays
  // listed without adding to the total, and the rest are still added.
  std::vector<Failure> AddNames(const std::vector<TrackName>& names);

  // Clear list: stops playback when it runs, then empties the list and its total, and gives
  // the memory of the list and of the slots' tracks back to the system.
  void Clear();
  // Load list: stops playback when it runs, puts the file back as it was when a save of it was
  // cut short, reads it into a new list and only then puts it in place of this one, giving the
  // former list's memory back. A file that cannot be read
  // leaves the list as it was and comes back as a failure with no name; tracks that cannot be
  // opened stay listed and come back by name.
  std::vector<Failure> Load(const std::string& path);
  // Puts back every list whose save in place was cut short (the player killed, the machine
  // down), as at start-up; a Load does so for its own file. Returns those that could not be put
  // back, each saying where its former contents are kept.
  std::vector<Failure> RestoreInterruptedSaves() const;
  // The second half of a Load whose file was read elsewhere (ReadLoadedList, on a thread of
  // the window's): stops playback when it runs and puts the list read in place of this one.
  // Returns the tracks that could not be opened.
  std::vector<Failure> Replace(LoadedList loaded);
  // Save list: writes the list to `path`; a failure leaves any former file whole. A list with an
  // entry the file cannot keep (a name with a line break) is not written at all: the failure
  // (kUnsavable) names that entry.
  std::optional<Failure> Save(const std::string& path) const;

  // Play from the first entry, stopping first when playback is on. Without a device it tries
  // to open one; if that fails playback stays stopped and the failure says why. A device still
  // opening after a moment is waited for by the ticks, as a lost one is (the state is then
  // kRecovering), and a failure then comes in the tick's report. Queues nothing itself: the
  // next tick does.
  std::optional<Failure> Play();
  // Stop: silence at once; Play starts again from the first entry.
  void Stop();
  // While playing: holds the sound where it is, by the sound system's own pause, so nothing
  // queued is dropped; the clock stands and the ticks feed nothing.
  void Pause();
  // While paused: goes on from the very frame where the sound was held.
  void Resume();
  // The verb `command` comes to now. While the device is being got back nothing is held and
  // nothing started again: only Stop acts on it.
  Verb VerbFor(Command command) const;
  // Carries out `command` by the verb it comes to; Play's failure, if any, comes back.
  std::optional<Failure> Carry(Command command);
  // As the window closes: stops playback and closes the device.
  void Shutdown();

  // The time display's figures and then the feed step, as every tick (kTick) runs them. A device
  // lost while playing is noticed here: each tick tries to open it again, for up to
  // kDeviceRetryTime, while the clock stands; once it is back, playback goes on from a little
  // before where the sound was, and the rest of the list follows without a gap. When it does
  // not come back, playback stops and the report says why.
  TickReport Tick();

  Transport State() const { return state_; }
  // Counts every change of State(), so a reader can tell that something changed between two
  // looks even when the state came back to what it was.
  std::uint64_t StateChanges() const { return stateChanges_; }
  // Playback is on and not held: playing, played out, or getting its device back.
  bool Playing() const {
    return state_ == Transport::kPlaying || state_ == Transport::kPlayedOut ||
           state_ == Transport::kRecovering;
  }
  bool Paused() const { return state_ == Transport::kPaused; }
  std::uint64_t Elapsed() const { return elapsedBase_ + device_.Position(); }
  // A lost device is being opened again, or one still opening at Play is waited for.
  bool Recovering() const { return state_ == Transport::kRecovering; }
  std::uint64_t Total() const { return playlist_.TotalBytes; }
  const std::vector<TrackName>& List() const { return playlist_.names; }
  // Changes whenever the list is replaced or emptied (not when it grows), so a view can tell
  // an append from a new list.
  std::uint64_t ListGeneration() const { return listGeneration_; }
  // Every entry has been queued and the device has played it out.
  bool PlayedOut() const { return state_ == Transport::kPlayedOut; }
  // The entry sounding now, from the device's position at the last tick against what was
  // queued; none while stopped, and once the list has played out.
  std::optional<HeardTrack> Heard() const;
  // The entry of Heard() alone, which the ticks look at: nothing is copied.
  std::optional<std::size_t> HeardEntry() const;
  // The feeder's state, for tests that check what was queued when.
  const FeederState& Feeder() const { return feeder_; }

 private:
  struct Recovery {
    std::chrono::steady_clock::time_point giveUpAt;
    std::uint64_t resumeAt = 0;                    // the stream position to go on from
    DeviceFailure failure = DeviceFailure::kLost;  // what giving up reports
  };

  // While stopped: lets the slots' tracks go and returns freed memory to the system.
  void ReleaseMemory();
  void MoveTo(Transport state);
  // Starts getting a lost device back: the clock stands where the sound was.
  void BeginRecovery();
  // One attempt to open the lost device again: on success the slots are queued again and
  // playback goes on; past the retry time playback stops and the report says why.
  void Recover(TickReport& report);
  // Playing or played out, as the feeder and the device's position (`elapsed`) say.
  void Settle(std::uint64_t elapsed);
  // The queued span of the entry heard, for Heard and HeardEntry.
  std::optional<QueuedSpan> HeardSpan() const;

  GameFolder game_;
  std::string clientName_;
  Library library_;
  Playlist playlist_;
  std::uint64_t listGeneration_ = 0;
  // The device counts from 0 at every open; after a reopen the stream went on from here.
  std::uint64_t elapsedBase_ = 0;
  std::uint64_t elapsedAtLastTick_ = 0;  // while the device was open
  // The stream position heard, as of the last tick; it only moves forward while the device
  // plays on, so the entry heard changes once per boundary even when the sound system's clock
  // corrects itself a little backwards.
  std::uint64_t heardAt_ = 0;
  Transport state_ = Transport::kStopped;
  std::uint64_t stateChanges_ = 0;
  std::optional<Recovery> recovery_;
  PlaybackSeam::Clock now_;
  // Members go in reverse order: the device is closed before the slot buffers it may still be
  // reading (and the destructor closes it first in any case).
  FeederState feeder_;
  WaveOut device_;
};

}  // namespace orvane
