#include "playback/output/wave_out.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace orvane {

namespace {

// How long Close waits for the sound system to finish: a tick.
constexpr std::chrono::milliseconds kCloseWait{100};

void Note(std::string& reasons, const std::string& reason) {
  reasons += (reasons.empty() ? "" : "; ") + reason;
}

}  // namespace

// One attempt to open, shared by the caller and the device thread that makes it.
struct WaveOut::Attempt {
  std::mutex mutex;
  std::chrono::steady_clock::time_point begunAt;
  bool started = false;  // the device thread has taken it up
  bool done = false;     // and come back
  bool givenUp = false;  // nobody waits for it any more: what it opens is closed again
  std::chrono::steady_clock::time_point endedAt;  // when it came back
  std::string reasons;                            // why it failed
  std::unique_ptr<OutputBackend> backend;         // what it opened

  // On the device thread.
  void Make(const OutputFactory& factory, const DeviceClock& now, const std::string& clientName) {
    {
      std::lock_guard lock(mutex);
      if (givenUp) return;
      started = true;
    }
    std::string why;
    std::unique_ptr<OutputBackend> opened = factory(clientName, why);
    std::unique_lock lock(mutex);
    done = true;
    endedAt = now();
    reasons = std::move(why);
    if (!givenUp) {
      backend = std::move(opened);
      return;
    }
    lock.unlock();
    if (opened) opened->Close();
  }
};

WaveOut::WaveOut(OutputFactory factory, DeviceJobs jobs, DeviceClock now)
    : factory_(std::move(factory)), jobs_(std::move(jobs)), now_(std::move(now)) {}

WaveOut::~WaveOut() {
  Close();
  // What this device was doing ends before the next one begins (a test's, say); a sound system
  // that does not answer is not waited for.
  jobs_.wait(kOpenLimit);
}

OpenOutcome WaveOut::Opening(const std::string& clientName, std::chrono::milliseconds wait) {
  if (backend_) {
    if (!backend_->Lost()) return {OpenState::kOpen, {}, {}, {}};
    Close();  // lost: start again from scratch
  }
  if (!attempt_) {
    attempt_ = std::make_shared<Attempt>();
    attempt_->begunAt = now_();
    jobs_.give([attempt = attempt_, factory = factory_, now = now_, clientName] {
      attempt->Make(factory, now, clientName);
    });
  }
  const auto begunAt = attempt_->begunAt;
  const auto until = std::min(now_() + wait, begunAt + kOpenLimit);
  bool done = false;
  {
    std::lock_guard lock(attempt_->mutex);
    done = attempt_->done;
  }
  if (!done) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now_());
    jobs_.wait(std::max(left, std::chrono::milliseconds(0)));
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

OpenOutcome WaveOut::Settle() {
  std::unique_lock lock(attempt_->mutex);
  OpenOutcome outcome;
  if (attempt_->done && attempt_->backend) {
    backend_ = std::move(attempt_->backend);
    // A fresh device may hold nothing yet (see OutputBackend::Reopen): the first write opens it.
    dropped_ = true;
    drained_ = false;
    outcome.state = OpenState::kOpen;
  } else if (attempt_->done) {
    outcome.reason = attempt_->reasons;
    outcome.endedAt = attempt_->endedAt;
  } else if (now_() - attempt_->begunAt < kOpenLimit) {
    return {OpenState::kOpening, {}, {}, {}};
  } else {
    // Not answering counts as not there. What the attempt opens after all is closed again. One
    // that never started waits behind an earlier one that has not come back: what that one
    // found holds for it too.
    attempt_->givenUp = true;
    outcome.endedAt = now_();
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

std::optional<double> WaveOut::Volume() const {
  if (!backend_ || !backend_->IsOpen()) return std::nullopt;
  return backend_->Volume();
}

bool WaveOut::SetVolume(double level) {
  return backend_ && backend_->IsOpen() && backend_->SetVolume(level);
}

bool WaveOut::IsOpen() const {
  if (backend_) return backend_->IsOpen();
  if (!attempt_) return false;
  // An attempt that has opened its device, and that nobody has looked at since.
  std::lock_guard lock(attempt_->mutex);
  return attempt_->done && attempt_->backend && attempt_->backend->IsOpen();
}

bool WaveOut::Lost() {
  if (!backend_ && IsOpen()) Settle();
  return !backend_ || backend_->Lost();
}

bool WaveOut::Write(WaveHeader& header) {
  if (!backend_) return false;
  if (dropped_) {
    dropped_ = false;
    jobs_.give([backend = backend_] { backend->Reopen(); });
  }
  drained_ = false;
  return backend_->Write(header);
}

void WaveOut::Drain() {
  if (!backend_ || drained_) return;
  drained_ = true;
  backend_->Drain();
}

std::uint64_t WaveOut::Position() const {
  return backend_ ? backend_->Position() : 0;
}

void WaveOut::Reset() {
  if (!backend_) return;
  backend_->Reset();
  if (dropped_) return;  // nothing written since the last drop
  dropped_ = true;
  jobs_.give([backend = backend_] { backend->DropHeld(); });
}

void WaveOut::Pause() {
  if (backend_) backend_->Pause();
}

void WaveOut::Resume() {
  if (backend_) backend_->Resume();
}

void WaveOut::Close() {
  std::shared_ptr<OutputBackend> closing;
  if (attempt_) {
    std::lock_guard lock(attempt_->mutex);
    attempt_->givenUp = true;
    closing = std::move(attempt_->backend);  // opened, and not yet taken
  }
  attempt_.reset();
  if (closing) jobs_.give([closing] { closing->Close(); });
  if (!backend_) return;
  // Every buffer back at once, so nothing of ours is read after this; the rest may wait on the
  // sound server, and is the device thread's.
  backend_->Reset();
  dropped_ = false;
  jobs_.give([closing = std::move(backend_)] { closing->Close(); });
  // An answering sound system is done within this, and the device is then closed as ever.
  jobs_.wait(kCloseWait);
}

}  // namespace orvane
