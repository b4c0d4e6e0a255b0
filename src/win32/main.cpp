// The Windows program's start-up and shutdown. The order matters: the window scans the library
// while it is created (and may warn before it is shown), begins opening the sound device once it
// has been drawn (Play opens it too, should it come first), and the engine closes the device
// when the window closes, before the slot buffers it may still read are released.

// The system's headers after windows.h, which they build on.
#include <windows.h>

#include <commctrl.h>

#include "platform/program_name.h"
#include "platform/windows_path.h"
#include "playback/player.h"
#include "win32/main_window.h"
#include "win32/start_arguments.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  // --help, --version and a bad argument end here, before the window or the device exist.
  const orvane::win32::StartArguments parsed = orvane::win32::ReadStartArguments();
  if (parsed.action != orvane::win32::StartArguments::Action::kStart)
    return orvane::win32::PrintStartText(parsed);

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  // Every lookup resolves against the game folder, whatever a file dialog does to the current
  // folder later.
  orvane::Player player(orvane::GameFolder(orvane::fs::PathFromSystem(parsed.gameFolder)),
                        orvane::kProgramName);
  orvane::TForm1 form(player, instance);
  form.Show(showCommand);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form.TakeKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
