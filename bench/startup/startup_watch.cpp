// Times start-up to the window shown, from outside the program: on an X server (Xvfb in
// bench/startup/run.sh) it watches the root window for the first top-level window that the
// started process maps, from just before exec to the server's MapNotify. The player and the
// minimal Qt window are started in turn, run after run, so both see the same machine load.
//
//   startup_watch <runs> <game folder> <player> <minimal window program>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The pid the window's owner put in _NET_WM_PID, or 0 when there is none.
long WindowPid(Display* display, Window window) {
  const Atom property = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count == 1)
    pid = *reinterpret_cast<long*>(data);
  if (data != nullptr) XFree(data);
  return pid;
}

// Seconds from exec to the first top-level window of the started process being mapped.
double TimeToWindow(Display* display, const std::string& folder, const std::string& program) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);  // drop what earlier runs left

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  double seconds = -1.0;
  const Clock::time_point deadline = start + std::chrono::seconds(30);
  while (seconds < 0.0 && Clock::now() < deadline) {
    if (XPending(display) == 0) {
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 100);
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child)
        throw std::runtime_error(program + " ended before showing a window");
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify || event.xmap.event != root || event.xmap.override_redirect)
      continue;
    const Clock::time_point mapped = Clock::now();
    const long pid = WindowPid(display, event.xmap.window);
    if (pid == 0 || pid == child) seconds = orvane::bench::Seconds(mapped - start);
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  if (seconds < 0.0) throw std::runtime_error(program + " showed no window within 30 s");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: startup_watch <runs> <game folder> <player> <minimal window>\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup_watch: cannot open the X display\n");
    return 1;
  }
  try {
    std::vector<double> player, minimal;
    for (int run = 0; run <= runs; ++run) {
      const double p = TimeToWindow(display, argv[2], argv[3]);
      const double m = TimeToWindow(display, argv[2], argv[4]);
      std::fprintf(stderr, "run %d: player %.1f ms, minimal window %.1f ms%s\n", run, p * 1e3,
                   m * 1e3, run == 0 ? " (warm-up, not counted)" : "");
      if (run == 0) continue;  // the first run fills the cache
      player.push_back(p);
      minimal.push_back(m);
    }
    const double p = orvane::bench::Median(player);
    const double m = orvane::bench::Median(minimal);
    orvane::bench::PrintRow("start-up to the window shown (median of " + std::to_string(runs) + ")",
                            orvane::bench::Milliseconds(p),
                            "minimal Qt Widgets window: " + orvane::bench::Milliseconds(m), p / m);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startup_watch: %s\n", e.what());
    return 1;
  }
  XCloseDisplay(display);
  return 0;
}
