#include "desktop/wayland_decorations.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace orvane {

namespace {

constexpr char kDecorationManager[] = "zxdg_decoration_manager_v1";

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

void NoteGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, kDecorationManager) == 0) *static_cast<bool*>(data) = true;
}

void NoteGlobalRemoved(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kListener = {&NoteGlobal, &NoteGlobalRemoved};

}  // namespace

bool CompositorDrawsDecorations() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  bool offered = false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &offered);
  wl_display_roundtrip(display);  // every global is announced by then
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return offered;
}

void PreferServerDecorations() {
  // Qt takes Wayland where the session is one; XWayland is there where DISPLAY is set.
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool wayland = Set("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0);
  // Qt's own -platform option is no option of ours: the command line refuses it.
  if (!wayland || !Set("DISPLAY") || Set("QT_QPA_PLATFORM")) return;
  if (CompositorDrawsDecorations()) return;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
}

}  // namespace orvane
