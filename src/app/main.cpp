// The player's start-up and shutdown. The order matters: the window scans the library while it
// is created (and may warn before it is shown), opens the sound device once it has been drawn
// (Play opens it too, should it come first), and the engine closes the device when the window
// closes, before the slot buffers it may still read are released.

#include <clocale>

#include <QApplication>

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/session_bus.h"
#include "platform/descriptor_limit.h"
#include "playback/player.h"
#include "playback/program_name.h"

int main(int argc, char** argv) {
  // --help, --version and a bad argument end here, before the window or the device exist.
  const orvane::CommandLine parsed = orvane::ParseCommandLine(argc, argv);
  if (parsed.action != orvane::CommandLine::Action::kStart)
    return orvane::PrintCommandLineText(parsed);
  std::setlocale(LC_ALL, "");
  orvane::RaiseDescriptorLimit();
  orvane::KeepToTheSessionBus();
  orvane::AskTheSessionBus();  // before Qt can wait on a bus that does not answer
  // Every lookup resolves against the game folder, whatever a file dialog does to the current
  // folder later.
  orvane::Player player(orvane::GameFolder(parsed.gameFolder), orvane::kProgramName);

  QApplication app(argc, argv);
  orvane::TForm1 form(player);
  form.show();
  return app.exec();
}
