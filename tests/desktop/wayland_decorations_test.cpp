// Which platform the player takes on a Wayland desktop, as a table: a compositor of its own
// (libwayland-server, on a thread of the test) offers xdg-decoration's manager or not, and the
// environment names a Wayland session, an X server and a platform or not. Only a compositor
// that draws no decorations, with XWayland there and no platform chosen, sends the player to X11.

#include "desktop/wayland_decorations.h"

#include <gtest/gtest.h>
#include <wayland-server.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// The decoration manager's interface as a compositor announces it: its name is all a client
// looks at before binding.
const wl_interface kDecorationManager = {"zxdg_decoration_manager_v1", 1, 0, nullptr, 0, nullptr};
const wl_interface kOther = {"wl_orvane_test_other", 1, 0, nullptr, 0, nullptr};

void Bind(wl_client*, void*, uint32_t, uint32_t) {}

// A compositor with one global besides the core ones, answering on its own thread.
class Compositor {
 public:
  // In XDG_RUNTIME_DIR, which must be set first.
  explicit Compositor(bool decorations) {
    display_ = wl_display_create();
    socket_ = wl_display_add_socket_auto(display_);
    wl_global_create(display_, decorations ? &kDecorationManager : &kOther, 1, nullptr, &Bind);
    loop_ = wl_display_get_event_loop(display_);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        wl_event_loop_dispatch(loop_, 20);
        wl_display_flush_clients(display_);
      }
    });
  }
  ~Compositor() {
    stop_.store(true);
    thread_.join();
    wl_display_destroy(display_);
  }
  const char* socket() const { return socket_ != nullptr ? socket_ : ""; }

 private:
  wl_display* display_ = nullptr;
  wl_event_loop* loop_ = nullptr;
  const char* socket_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Case {
  const char* name;
  bool decorations;                   // the compositor offers xdg-decoration
  const char* sessionType;            // XDG_SESSION_TYPE; null: unset
  bool waylandDisplay;                // WAYLAND_DISPLAY names the compositor
  const char* display;                // DISPLAY; null: unset
  const char* platform;               // QT_QPA_PLATFORM; null: unset
  std::optional<std::string> chosen;  // QT_QPA_PLATFORM afterwards
};

class WaylandDecorationsTest : public testing::TestWithParam<Case> {};

TEST_P(WaylandDecorationsTest, ChoosesXWaylandOnlyWhereTheCompositorDrawsNoDecorations) {
  const Case& c = GetParam();
  test::TempDir runtime;
  test::ScopedVariable runtimeDir("XDG_RUNTIME_DIR", runtime.path());
  Compositor compositor(c.decorations);
  ASSERT_STRNE(compositor.socket(), "");
  test::ScopedVariable session(
      "XDG_SESSION_TYPE", c.sessionType ? std::optional<std::string>(c.sessionType) : std::nullopt);
  // Without WAYLAND_DISPLAY a client looks for wayland-0, which is not there either.
  test::ScopedVariable wayland(
      "WAYLAND_DISPLAY",
      c.waylandDisplay ? std::optional<std::string>(compositor.socket()) : std::nullopt);
  test::ScopedVariable display("DISPLAY",
                               c.display ? std::optional<std::string>(c.display) : std::nullopt);
  test::ScopedVariable platform("QT_QPA_PLATFORM",
                                c.platform ? std::optional<std::string>(c.platform) : std::nullopt);

  if (c.waylandDisplay) {
    EXPECT_EQ(CompositorDrawsDecorations(), c.decorations);
  }
  PreferServerDecorations();
  const char* now = std::getenv("QT_QPA_PLATFORM");
  EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaylandDecorationsTest,
    testing::Values(
        Case{"NoDecorationsGoesToXWayland", false, "wayland", true, ":5", nullptr, "xcb"},
        Case{"NoDecorationsWithoutSessionType", false, nullptr, true, ":5", nullptr, "xcb"},
        Case{"DecorationsStayOnWayland", true, "wayland", true, ":5", nullptr, std::nullopt},
        Case{"ChosenPlatformIsKept", false, "wayland", true, ":5", "wayland", "wayland"},
        Case{"NoXWaylandStaysOnWayland", false, "wayland", true, nullptr, nullptr, std::nullopt},
        Case{"X11SessionIsLeftAlone", false, "x11", false, ":5", nullptr, std::nullopt}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
