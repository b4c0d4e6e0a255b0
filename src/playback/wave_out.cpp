#include "playback/wave_out.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "playback/device_thread.h"
#include "playback/output_backend.h"
#include "playback/output_module.h"

namespace orvane {

using Clock = std::chrono::steady_clock;

namespace {

// How long Close waits for the sound system to finish: a tick.
constexpr std::chrono::milliseconds kCloseWait{100};

}  // namespace

// One attempt to open, shared by the caller and the device thread that makes it.
struct WaveOut::Attempt {
  std::mutex mutex;
  std::condition_variable finished;
  Clock::time_point begunAt;
  bool started = false;       // the device thread has taken it up
  bool done = false;          // and come back
  bool givenUp = false;       // nobody waits for it any more: what it opens is closed again
  Clock::time_point endedAt;  // when it came back
  std::string reasons;        // what each sound system said, in turn
  std::unique_ptr<OutputBackend> backend;  // what it opened
};

namespace {

void Note(std::string& reasons, const std::string& reason) {
  reasons += (reasons.empty() ? "" : "; ") + reason;
}

// On the device thread. A PulseAudio server that answers (PulseAudio's own or PipeWire's) gets
// our own stream, with a long buffer and a flush on reset. SDL plays everywhere else, and alone
// whenever the user names its driver.
template <typename Attempt>
void Make(Attempt& attempt, const std::string& clientName) {
  {
    std::lock_guard lock(attempt.mutex);
    if (attempt.givenUp) return;
    attempt.started = true;
  }
  const auto note = [&](const std::string& reason) {
    std::lock_guard lock(attempt.mutex);
    Note(attempt.reasons, reason);
  };
  std::unique_ptr<OutputBackend> opened;
  std::string why;
  bool unanswered = false;
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver == nullptr || *driver == '\0') {
    if (auto pulse = MakeOutput(OutputModule::kPulse, why); !pulse) {
      note(why);
    } else if (std::optional<std::string> reason = pulse->Open(clientName)) {
      note("libpulse: " + *reason);
      unanswered = *reason == kNoAnswerReason;
    } else {
      opened = std::move(pulse);
    }
  }
  // A PulseAudio server that is there and does not answer is the desktop's sound system, and
  // SDL would only wait on it again.
  if (!opened && !unanswered) {
    if (auto sdl = MakeOutput(OutputModule::kSdl, why); !sdl)
      note(why);
    else if (std::optional<std::string> reason = sdl->Open(clientName))
      note(*reason);
    else
      opened = std::move(sdl);
  }
  std::unique_lock lock(attempt.mutex);
  attempt.done = true;
  attempt.endedAt = Clock::now();
  attempt.finished.notify_all();
  if (!attempt.givenUp) {
    attempt.backend = std::move(opened);
    return;
  }
  lock.unlock();
  if (opened) opened->Close();
}

}  // namespace

WaveOut::WaveOut() = default;

WaveOut::~WaveOut() {
  Close();
  // What this device was doing ends before the next one begins (a test's, say); a sound system
  // that does not answer is not waited for.
  WaitForDeviceThread(kOpenLimit);
}

OpenOutcome WaveOut::Opening(const std::string& clientName, std::chrono::milliseconds wait) {
  if (IsOpen()) return {OpenState::kOpen, {}, {}, {}};
  if (backend_) Close();  // lost: start again from scratch
  if (!attempt_) {
    attempt_ = std::make_shared<Attempt>();
    attempt_->begunAt = Clock::now();
    RunOnDeviceThread([attempt = attempt_, clientName] { Make(*attempt, clientName); });
  }
  const Clock::time_point begunAt = attempt_->begunAt;
  {
    std::unique_lock lock(attempt_->mutex);
    const Clock::time_point until = std::min(Clock::now() + wait, attempt_->begunAt + kOpenLimit);
    attempt_->finished.wait_until(lock, until, [this] { return attempt_->done; });
  }
  OpenOutcome outcome = Settle();
  outcome.begunAt = begunAt;
  return outcome;
}

std::optional<std::string> WaveOut::Open(const std::string& clientName) {
  OpenOutcome outcome = Opening(clientName, kOpenLimit);
  if (outcome.state == OpenState::kOpen) return std::nullopt;
  return std::move(outcome.reason);
}

OpenOutcome WaveOut::Settle() const {
  std::unique_lock lock(attempt_->mutex);
  OpenOutcome outcome;
  if (attempt_->done && attempt_->backend) {
    backend_ = std::move(attempt_->backend);
    outcome.state = OpenState::kOpen;
  } else if (attempt_->done) {
    outcome.reason = attempt_->reasons;
    outcome.endedAt = attempt_->endedAt;
  } else if (Clock::now() - attempt_->begunAt < kOpenLimit) {
    return {OpenState::kOpening, {}, {}, {}};
  } else {
    // Not answering counts as not there. What the attempt opens after all is closed again. One
    // that never started waits behind an earlier one that has not come back: what that one
    // found holds for it too.
    attempt_->givenUp = true;
    outcome.endedAt = Clock::now();
    outcome.reason = attempt_->started ? attempt_->reasons : lastReasons_;
    if (attempt_->started || outcome.reason.empty())
      Note(outcome.reason,
           "the sound system did not answer within " + std::to_string(kOpenLimit.count()) + " ms");
  }
  lock.unlock();
  attempt_.reset();
  if (outcome.state == OpenState::kFailed) lastReasons_ = outcome.reason;
  return outcome;
}

bool WaveOut::IsOpen() const {
  if (!backend_ && attempt_) {
    std::unique_lock lock(attempt_->mutex);
    const bool opened = attempt_->done && attempt_->backend;
    lock.unlock();
    if (opened) Settle();
  }
  return backend_ && backend_->IsOpen();
}

bool WaveOut::Write(WaveHeader& header) {
  return IsOpen() && backend_->Write(header);
}

std::uint64_t WaveOut::Position() const {
  return backend_ ? backend_->Position() : 0;
}

void WaveOut::Reset() {
  if (backend_) backend_->Reset();
}

void WaveOut::Close() {
  std::shared_ptr<OutputBackend> closing;
  if (attempt_) {
    std::lock_guard lock(attempt_->mutex);
    attempt_->givenUp = true;
    closing = std::move(attempt_->backend);  // opened, and not yet taken
  }
  attempt_.reset();
  if (closing) RunOnDeviceThread([closing] { closing->Close(); });
  if (!backend_) return;
  // Every buffer back at once, so nothing of ours is read after this; the rest may wait on the
  // sound server, and is the device thread's.
  backend_->Reset();
  RunOnDeviceThread(
      [closing = std::shared_ptr<OutputBackend>(std::move(backend_))] { closing->Close(); });
  // An answering sound system is done within this, and the device is then closed as ever.
  WaitForDeviceThread(kCloseWait);
}

}  // namespace orvane
