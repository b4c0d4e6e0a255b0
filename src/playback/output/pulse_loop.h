#pragma once
// libpulse's threaded main loop as the libpulse backend holds it: everything libpulse owns is
// touched only under the loop's lock, which a callback of the loop's own thread already holds.

#include <pulse/thread-mainloop.h>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace orvane {

// The main loop's lock is taken and given back inside libpulse, which the thread checker is
// told to look away from (its ring buffers are its own business): these tell the checker where
// our side holds the lock, so that what it orders between our two threads is seen as ordered.
#if defined(__SANITIZE_THREAD__)
inline void LockTaken(pa_threaded_mainloop* loop) {
  __tsan_acquire(loop);
}
inline void LockGiven(pa_threaded_mainloop* loop) {
  __tsan_release(loop);
}
#else
inline void LockTaken(pa_threaded_mainloop*) {}
inline void LockGiven(pa_threaded_mainloop*) {}
#endif

// Holds the main loop's lock for a scope.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) {
    pa_threaded_mainloop_lock(loop_);
    LockTaken(loop_);
  }
  ~LoopLock() {
    LockGiven(loop_);
    pa_threaded_mainloop_unlock(loop_);
  }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// A callback of the main loop's thread runs with the lock held.
class InCallback {
 public:
  explicit InCallback(pa_threaded_mainloop* loop) : loop_(loop) { LockTaken(loop_); }
  ~InCallback() { LockGiven(loop_); }
  InCallback(const InCallback&) = delete;
  InCallback& operator=(const InCallback&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// Waits for a callback's signal; the lock is given back meanwhile.
inline void WaitForSignal(pa_threaded_mainloop* loop) {
  LockGiven(loop);
  pa_threaded_mainloop_wait(loop);
  LockTaken(loop);
}

}  // namespace orvane
