// Times start-up from outside the program, on an X server (Xvfb in bench/startup/run.sh): from
// just before exec to the first top-level window of the started process being mapped, and to
// its first paint (the first change to the window's contents the DAMAGE extension reports; the
// toolkit's windows have no background of their own, so mapping paints nothing). The player,
// the minimal Qt window and the minimal window with one labelled button are started in turn,
// run after run, so all see the same machine load.
//
//   startup_watch <runs> <game folder> <player> <minimal window program>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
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

// A window can be gone by the time a request about it arrives; that is no error here.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

struct StartTimes {
  double mapped = -1.0;  // seconds from exec
  double painted = -1.0;
};

// Starts the program in `folder` and waits for its first window to be mapped and painted.
StartTimes TimeToWindow(Display* display, int damageEvent, const std::string& folder,
                        const std::vector<std::string>& command) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);  // drop what earlier runs left

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (chdir(folder.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }

  StartTimes times;
  Window shown = None;
  std::map<Window, double> firstDamage;  // every new top-level window's first paint
  const Clock::time_point deadline = start + std::chrono::seconds(30);
  while (times.painted < 0.0 && Clock::now() < deadline) {
    if (XPending(display) == 0) {
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 100);
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child)
        throw std::runtime_error(command.front() + " ended before showing a window");
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    const double now = orvane::bench::Seconds(Clock::now() - start);
    if (event.type == CreateNotify && event.xcreatewindow.parent == root &&
        !event.xcreatewindow.override_redirect) {
      // Watched from its creation, before anything can be drawn in it.
      XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
    } else if (event.type == damageEvent + XDamageNotify) {
      firstDamage.emplace(reinterpret_cast<XDamageNotifyEvent*>(&event)->drawable, now);
    } else if (event.type == MapNotify && event.xmap.event == root &&
               !event.xmap.override_redirect && shown == None) {
      const long pid = WindowPid(display, event.xmap.window);
      if (pid == 0 || pid == child) {
        shown = event.xmap.window;
        times.mapped = now;
      }
    }
    if (shown != None && firstDamage.count(shown) != 0) times.painted = firstDamage[shown];
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  if (times.mapped < 0.0) throw std::runtime_error(command.front() + " showed no window in 30 s");
  if (times.painted < 0.0) throw std::runtime_error(command.front() + " painted nothing in 30 s");
  return times;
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
  XSetErrorHandler(&IgnoreErrors);
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "startup_watch: the X server has no DAMAGE extension\n");
    return 1;
  }
  using orvane::bench::Goal;
  using orvane::bench::Median;
  using orvane::bench::Milliseconds;
  using orvane::bench::PrintRow;
  try {
    std::vector<double> playerShown, playerPainted, minimalShown, buttonPainted;
    for (int run = 0; run <= runs; ++run) {
      const StartTimes p = TimeToWindow(display, damageEvent, argv[2], {argv[3]});
      const StartTimes m = TimeToWindow(display, damageEvent, argv[2], {argv[4]});
      const StartTimes b = TimeToWindow(display, damageEvent, argv[2], {argv[4], "--button"});
      std::fprintf(stderr,
                   "run %d: player shown %.1f ms, painted %.1f ms; minimal window shown %.1f ms; "
                   "with a button painted %.1f ms%s\n",
                   run, p.mapped * 1e3, p.painted * 1e3, m.mapped * 1e3, b.painted * 1e3,
                   run == 0 ? " (warm-up, not counted)" : "");
      if (run == 0) continue;  // the first run fills the cache
      playerShown.push_back(p.mapped);
      playerPainted.push_back(p.painted);
      minimalShown.push_back(m.mapped);
      buttonPainted.push_back(b.painted);
    }
    const std::string median = "(median of " + std::to_string(runs) + ")";
    const double shown = Median(playerShown), minimal = Median(minimalShown);
    PrintRow("start-up to the window shown " + median, Milliseconds(shown),
             "minimal Qt Widgets window: " + Milliseconds(minimal), shown / minimal);
    const double painted = Median(playerPainted), button = Median(buttonPainted);
    PrintRow("start-up to the first paint " + median, Milliseconds(painted),
             "minimal window with one labelled button: " + Milliseconds(button), painted / button,
             Goal("at most 1.1x", painted / button <= 1.1));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startup_watch: %s\n", e.what());
    return 1;
  }
  XCloseDisplay(display);
  return 0;
}
