// The yardstick for the player's start-up: the least a Qt Widgets program does to show a window
// of the player's size. bench/startup/startup_watch times both the same way.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal window");
  window.resize(460, 305);
  window.show();
  return app.exec();
}
