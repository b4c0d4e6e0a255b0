// The player's start-up and shutdown. The order matters: the window scans the library while it
// is created (and may warn before it is shown), opens the sound device once it has been drawn
// (Play opens it too, should it come first), and the engine closes the device when the window
// closes, before the slot buffers it may still read are released.

#include <clocale>

#include <QApplication>

#include "app/command_line.h"
#include "app/export_command.h"
#include "app/game_finder.h"
#include "desktop/desktop_identity.h"
#include "desktop/session_bus.h"
#include "desktop/single_instance.h"
#include "desktop/wayland_decorations.h"
#include "platform/descriptor_limit.h"
#include "platform/program_name.h"
#include "playback/player.h"
#include "window/main_window.h"

int main(int argc, char** argv) {
  // --help, --version and a bad argument end here, before the window or the device exist.
  const orvane::CommandLine parsed = orvane::ParseCommandLine(argc, argv);
  // An export runs with no window, and no sound device.
  if (parsed.action == orvane::CommandLine::Action::kExport) {
    std::setlocale(LC_ALL, "");
    return orvane::RunExportCommand(parsed);
  }
  if (parsed.action != orvane::CommandLine::Action::kStart)
    return orvane::PrintCommandLineText(parsed);
  std::setlocale(LC_ALL, "");
  orvane::RaiseDescriptorLimit();
  // What the environment says is settled here, while the process has one thread: the session
  // bus's question may leave a thread of its own behind.
  orvane::PreferServerDecorations();
  orvane::KeepToTheSessionBus();
  orvane::AskTheSessionBus();  // before Qt can wait on a bus that does not answer

  QApplication app(argc, argv);
  orvane::TakeDesktopIdentity();
  std::string gameFolder = parsed.gameFolder;
  // The menu's start: the remembered game folder, or the one the person chooses; a cancelled
  // choice starts in the current folder, as a plain start does (and warns as it does).
  if (parsed.findGame)
    if (std::optional<std::string> found = orvane::FindGameFolder()) gameFolder = *found;
  if (orvane::RaiseRunningPlayer(gameFolder)) return 0;

  // Every lookup resolves against the game folder, whatever a file dialog does to the current
  // folder later.
  orvane::Player player(orvane::GameFolder(gameFolder), orvane::kProgramName);
  orvane::RememberGameFolder(player.game());
  orvane::TForm1 form(player);
  form.StandApart(orvane::PlayersOnOtherGames(gameFolder));
  form.show();
  return app.exec();
}
