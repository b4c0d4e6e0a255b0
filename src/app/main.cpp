// The player's start-up and shutdown. The order matters: the sound device is opened before the
// window exists, the window scans the library while it is created (and may warn before it is
// shown), and the device is reset and closed when the window closes, before the slot buffers
// that it may still read are released with the state.

#include <clocale>

#include <QApplication>

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/player_state.h"

int main(int argc, char** argv) {
  // --help, --version and a bad argument end here, before the window or the device exist.
  const orvane::CommandLine parsed = orvane::ParseCommandLine(argc, argv);
  if (parsed.action != orvane::CommandLine::Action::kStart)
    return orvane::PrintCommandLineText(parsed);
  std::setlocale(LC_ALL, "");
  // Every lookup resolves against the game folder, whatever a file dialog does to the current
  // folder later.
  orvane::PlayerState state(orvane::GameFolder(parsed.gameFolder));
  // A failed open is not fatal: Play tries again and says why when it cannot.
  state.device.Open();

  QApplication app(argc, argv);
  orvane::TForm1 form(state);
  form.show();
  return app.exec();
}
