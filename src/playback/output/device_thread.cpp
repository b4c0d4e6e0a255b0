#include "playback/output/device_thread.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace orvane {

namespace {

struct DeviceThread {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> jobs;
  std::uint64_t given = 0;  // jobs given so far
  std::uint64_t run = 0;    // jobs run to their end

  void Serve() {
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [this] { return !jobs.empty(); });
      std::function<void()> job = std::move(jobs.front());
      jobs.pop_front();
      lock.unlock();
      job();
      lock.lock();
      ++run;
      changed.notify_all();
    }
  }
};

// Made on first use and never ended: at exit it may still wait inside a sound library for a
// server that does not answer, and the process must not wait for it.
DeviceThread& TheDeviceThread() {
  static DeviceThread* const thread = [] {
    auto* made = new DeviceThread;
    std::thread([made] { made->Serve(); }).detach();
    return made;
  }();
  return *thread;
}

}  // namespace

void RunOnDeviceThread(std::function<void()> job) {
  DeviceThread& thread = TheDeviceThread();
  std::lock_guard lock(thread.mutex);
  thread.jobs.push_back(std::move(job));
  ++thread.given;
  thread.changed.notify_all();
}

bool WaitForDeviceThread(std::chrono::milliseconds limit) {
  DeviceThread& thread = TheDeviceThread();
  std::unique_lock lock(thread.mutex);
  const std::uint64_t given = thread.given;
  return thread.changed.wait_for(lock, limit, [&] { return thread.run >= given; });
}

}  // namespace orvane
