// The yardstick for the player's start-up: the least a Qt Widgets program does to show a window
// of the player's size; with --button, the window holds one labelled push button, so that its
// first paint draws a control with text as the player's does. bench/startup/startup_watch times
// them and the player the same way.

#include <QApplication>
#include <QPushButton>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal window");
  window.resize(460, 305);
  if (argc > 1 && std::strcmp(argv[1], "--button") == 0) {
    auto* button = new QPushButton("Play", &window);
    button->setGeometry(10, 10, 75, 25);
  }
  window.show();
  return app.exec();
}
