#pragma once
// Plays through the engine's own verbs, as the window does: a Tick every interval until the
// caller's condition holds or the list has played out. The one place where a benchmark waits
// for playback; it ends on a deadline too, so a track that cannot be played (missing, say)
// ends the wait instead of hanging it.

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/failure.h"
#include "playback/player.h"

namespace orvane::bench {

struct PlayEnd {
  bool reached = false;    // the condition held
  bool playedOut = false;  // every entry was queued and the device played it out
  bool timedOut = false;
  std::vector<Failure> skipped;  // entries the feed step could not load
};

inline PlayEnd TickUntil(Player& player, const std::function<bool()>& reached,
                         std::chrono::milliseconds interval, std::chrono::seconds limit) {
  PlayEnd end;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (reached()) {
      end.reached = true;
      break;
    }
    if (player.PlayedOut()) {
      end.playedOut = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      end.timedOut = true;
      break;
    }
    TickReport report = player.Tick();
    for (Failure& failure : report.skipped) end.skipped.push_back(std::move(failure));
    std::this_thread::sleep_for(interval);
  }
  return end;
}

// Plays the whole list to its end.
inline PlayEnd PlayToEnd(Player& player, std::chrono::milliseconds interval,
                         std::chrono::seconds limit) {
  return TickUntil(
      player, [] { return false; }, interval, limit);
}

// The entries that failed, with their codes, for a message.
inline std::string Reasons(const std::vector<Failure>& failures) {
  std::string text;
  for (const Failure& f : failures) text += " " + f.name + " (code " + std::to_string(f.code) + ")";
  return text;
}

// Adds the names, opens the device and plays the list to its end, as a person does with the
// window; `opened` runs between the open and Play. Empty when the whole list played out;
// otherwise why it did not.
inline std::string PlayThrough(
    Player& player, const std::vector<TrackName>& names, std::chrono::milliseconds interval,
    std::chrono::seconds limit, const std::function<void()>& opened = [] {}) {
  if (auto failures = player.AddNames(names); !failures.empty())
    return "tracks could not be added:" + Reasons(failures);
  if (auto failure = player.OpenDevice()) return "cannot open the device: " + failure->reason;
  opened();
  if (auto failure = player.Play()) return "cannot play: " + failure->reason;
  const PlayEnd end = PlayToEnd(player, interval, limit);
  if (!end.skipped.empty()) return "tracks could not be played:" + Reasons(end.skipped);
  if (!end.playedOut) return "the list did not play out in time";
  return "";
}

}  // namespace orvane::bench
