#pragma once
// A sound device in virtual time, for the engine's state tests. It plays only when the test lets
// time pass, and then exactly the bytes that time holds; nothing waits and nothing sleeps. It can
// be told to misbehave: to fail its opens, to lose itself mid-track, to take long to open, to
// play slower than time passes. What it played is kept, across opens, for a frame-by-frame check.
// A lost device behaves as libpulse's does: it reads closed, its position stays at what was
// heard, what it held ahead is gone, and the buffers queued on it stay queued until Reset or
// Close gives them back.

#include <chrono>
#include <memory>
#include <string>

#include "playback/player.h"

namespace orvane::test {

class VirtualDevice {
 public:
  VirtualDevice();
  ~VirtualDevice();
  VirtualDevice(const VirtualDevice&) = delete;
  VirtualDevice& operator=(const VirtualDevice&) = delete;

  // The device, its clock and its device thread, for the engine.
  PlaybackSeam Seam();

  // Time passes: an open device that is neither paused nor lost plays what that time holds at
  // its speed, music while something is queued and silence after it.
  void Advance(std::chrono::milliseconds time);
  std::chrono::steady_clock::time_point Now() const;

  // Faults. Every open fails, with a reason, while `fail` holds.
  void FailOpens(bool fail);
  // The open device is lost now.
  void Lose();
  // Its server goes away unnoticed: nothing more is heard, but the device reads open and its
  // position runs on over what it held ahead, as a deep SDL buffer's does, until Lose finds it
  // lost and its position is back at what was heard.
  void GoSilent();
  // Each open takes this long, of virtual time, holding its caller meanwhile.
  void SetOpenTime(std::chrono::milliseconds time);
  // Each job of the device's own thread (an open, a close) comes back only once this much
  // virtual time has passed, in the order given, while its caller goes on: the device thread of
  // a sound server slow to answer. 0 (at first): a job given behind none runs at once.
  void HoldOpens(std::chrono::milliseconds time);
  // Its clock corrects itself backwards, as a sound server's interpolated clock does now and
  // then: from now on the position reads `bytes` less than what was heard (0: the clock is
  // right again).
  void StepBack(std::uint64_t bytes);
  // Plays this fraction of the time that passes (1: in step with the clock).
  void SetSpeed(double speed);
  // Holds this much ahead of what is heard, as a sound server does: a buffer comes back done
  // once it has all been taken, that long before its end is heard. 0 at first.
  void SetLead(std::chrono::milliseconds lead);

  // All the device played, silence included, from every open: 16-bit stereo frames.
  const std::string& Played() const;
  int Opens() const;     // that succeeded
  int Attempts() const;  // every open asked for
  bool Open() const;     // and not lost
  bool Paused() const;

 private:
  struct State;
  class Backend;
  std::shared_ptr<State> state_;
};

}  // namespace orvane::test
