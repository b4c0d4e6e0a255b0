// The player's start-up and shutdown. The order matters: the window scans the library while it
// is created (and may warn before it is shown), opens the sound device once it has been drawn
// (Play opens it too, should it come first), and the engine closes the device when the window
// closes, before the slot buffers it may still read are released.

#include <clocale>

#include <QApplication>

#include "app/main_window.h"
#include "playback/player.h"
#include "playback/program_name.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Every lookup resolves against the folder the player was started in, whatever a file dialog
  // does to the current folder later.
  orvane::Player player(orvane::GameFolder::Current(), orvane::kProgramName);

  QApplication app(argc, argv);
  orvane::TForm1 form(player);
  form.show();
  return app.exec();
}
