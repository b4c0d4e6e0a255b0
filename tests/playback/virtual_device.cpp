#include "virtual_device.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <utility>

#include "library/audio_format.h"

namespace orvane::test {

struct VirtualDevice::State {
  std::chrono::steady_clock::time_point now{};  // any start will do: only differences count
  bool failOpens = false;
  std::chrono::milliseconds openTime{0};
  std::chrono::milliseconds holdTime{0};
  // The device thread's jobs not run yet, each with the virtual time it comes back at.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> held;
  double speed = 1.0;
  std::uint64_t leadBytes = 0;

  const Backend* current = nullptr;  // the open one
  bool lost = false;
  bool silent = false;            // GoSilent: its position runs on over `ahead`, unheard
  std::uint64_t heardSilent = 0;  // the position when it went silent
  bool paused = false;
  std::deque<WaveHeader*> queue;  // front is sounding
  std::uint64_t frontOffset = 0;  // bytes of the front buffer played
  std::uint64_t position = 0;     // bytes of queued buffers heard since the open or reset
  std::uint64_t behind = 0;       // StepBack: how far the position reads behind it
  std::string ahead;              // taken from the queue and not heard yet
  double owed = 0;                // frames of time passed not played yet (a fraction)
  std::string played;
  int opens = 0;
  int attempts = 0;

  bool Playing() const { return current != nullptr && !lost && !paused; }

  // Runs the held jobs whose time has come, in the order given; true when none is left.
  bool RunDue() {
    while (!held.empty() && held.front().first <= now) {
      std::function<void()> job = std::move(held.front().second);
      held.pop_front();
      job();
    }
    return held.empty();
  }

  void GiveBackAll() {
    for (WaveHeader* header : queue) header->dwFlags.store(WHDR_DONE, std::memory_order_release);
    queue.clear();
    frontOffset = 0;
    position = 0;
    behind = 0;
    ahead.clear();
  }

  // Takes from the queue until `bytes` are held ahead, or the queue is empty.
  void Take(std::uint64_t bytes) {
    while (ahead.size() < bytes && !queue.empty()) {
      WaveHeader& front = *queue.front();
      const std::uint64_t length = WholeFrameBytes(front.dwBufferLength);
      const std::uint64_t take =
          std::min<std::uint64_t>(bytes - ahead.size(), length - frontOffset);
      ahead.append(reinterpret_cast<const char*>(front.lpData + frontOffset), take);
      frontOffset += take;
      if (frontOffset == length) {
        front.dwFlags.store(WHDR_DONE, std::memory_order_release);
        queue.pop_front();
        frontOffset = 0;
      }
    }
  }

  // Hears `frames`: what is held ahead, then silence.
  void Play(std::uint64_t frames) {
    const std::uint64_t bytes = frames * kBytesPerFrame;
    if (silent) {
      const std::uint64_t counted = std::min<std::uint64_t>(bytes, ahead.size());
      ahead.erase(0, counted);
      position += counted;
      return;
    }
    Take(bytes + leadBytes);
    const std::uint64_t music = std::min<std::uint64_t>(bytes, ahead.size());
    played.append(ahead, 0, music);
    ahead.erase(0, music);
    position += music;
    played.append(bytes - music, '\0');
    Take(leadBytes);
  }
};

class VirtualDevice::Backend final : public OutputBackend {
 public:
  explicit Backend(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ~Backend() override { Close(); }

  std::optional<std::string> Open(const std::string&) override {
    State& s = *state_;
    ++s.attempts;
    s.now += s.openTime;
    if (s.failOpens) return "the virtual device is told to fail";
    if (s.current != nullptr) return "the virtual device is open already";
    s.current = this;
    s.lost = false;
    s.silent = false;
    s.paused = false;
    s.owed = 0;
    s.GiveBackAll();
    ++s.opens;
    return std::nullopt;
  }

  bool IsOpen() const override { return Mine() && !state_->lost; }
  bool Lost() override { return !IsOpen(); }

  bool Write(WaveHeader& header) override {
    if (!IsOpen()) return false;
    if (WholeFrameBytes(header.dwBufferLength) == 0) {
      header.dwFlags.store(WHDR_DONE, std::memory_order_release);
      return true;
    }
    header.dwFlags.store(0, std::memory_order_relaxed);
    state_->queue.push_back(&header);
    if (state_->Playing() && !state_->silent) state_->Take(state_->leadBytes);
    return true;
  }

  std::uint64_t Position() const override {
    return Mine() ? state_->position - std::min(state_->behind, state_->position) : 0;
  }

  void Reset() override {
    if (Mine()) state_->GiveBackAll();
  }

  void Pause() override {
    if (IsOpen()) state_->paused = true;
  }

  void Resume() override {
    if (Mine()) state_->paused = false;
  }

  void Close() override {
    if (!Mine()) return;
    state_->GiveBackAll();
    state_->current = nullptr;
  }

 private:
  bool Mine() const { return state_->current == this; }

  std::shared_ptr<State> state_;
};

VirtualDevice::VirtualDevice() : state_(std::make_shared<State>()) {}

VirtualDevice::~VirtualDevice() {
  state_->held.clear();  // they hold the state themselves
}

PlaybackSeam VirtualDevice::Seam() {
  std::shared_ptr<State> state = state_;
  return {
      [state](const std::string& clientName, std::string& why) -> std::unique_ptr<OutputBackend> {
        auto backend = std::make_unique<Backend>(state);
        if (std::optional<std::string> reason = backend->Open(clientName)) {
          why = *reason;
          return nullptr;
        }
        return backend;
      },
      [state] { return state->now; },
      {[state](std::function<void()> job) {
         // Behind a held job, or held itself; else run at once, as an answering server's is.
         if (state->held.empty() && state->holdTime.count() == 0) return job();
         state->held.emplace_back(state->now + state->holdTime, std::move(job));
       },
       [state](std::chrono::milliseconds) { return state->RunDue(); }}};
}

void VirtualDevice::Advance(std::chrono::milliseconds time) {
  State& s = *state_;
  s.now += time;
  s.RunDue();
  if (!s.Playing()) return;
  s.owed += static_cast<double>(time.count()) * kSampleRate / 1000.0 * s.speed;
  const double whole = std::floor(s.owed);
  s.owed -= whole;
  s.Play(static_cast<std::uint64_t>(whole));
}

std::chrono::steady_clock::time_point VirtualDevice::Now() const {
  return state_->now;
}

void VirtualDevice::FailOpens(bool fail) {
  state_->failOpens = fail;
}

void VirtualDevice::Lose() {
  State& s = *state_;
  s.lost = true;
  if (s.silent) s.position = s.heardSilent;
  s.ahead.clear();
}

void VirtualDevice::GoSilent() {
  state_->silent = true;
  state_->heardSilent = state_->position;
}

void VirtualDevice::SetLead(std::chrono::milliseconds lead) {
  state_->leadBytes =
      WholeFrameBytes(static_cast<std::uint64_t>(lead.count()) * kBytesPerSecond / 1000);
}

void VirtualDevice::StepBack(std::uint64_t bytes) {
  state_->behind = bytes;
}

void VirtualDevice::SetOpenTime(std::chrono::milliseconds time) {
  state_->openTime = time;
}

void VirtualDevice::HoldOpens(std::chrono::milliseconds time) {
  state_->holdTime = time;
}

void VirtualDevice::SetSpeed(double speed) {
  state_->speed = speed;
}

const std::string& VirtualDevice::Played() const {
  return state_->played;
}

int VirtualDevice::Opens() const {
  return state_->opens;
}

int VirtualDevice::Attempts() const {
  return state_->attempts;
}

bool VirtualDevice::Open() const {
  return state_->current != nullptr && !state_->lost;
}

bool VirtualDevice::Paused() const {
  return state_->paused;
}

}  // namespace orvane::test
