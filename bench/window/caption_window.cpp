// The floor under the player's own CPU while it plays through its window: the least a Qt
// Widgets program does to keep a caption of the player's shape up to date. A window of the
// player's size whose 100 ms timer formats the time since it started against a one-minute
// total and sets it as the caption, as the player's tick does, with no sound and nothing else.
// bench/window/run.sh measures it over the same stretch as the player.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

// "H:MM:SS", as the player shows a position.
void AppendTime(char* out, std::size_t size, long long seconds) {
  std::snprintf(out, size, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(460, 305);
  QElapsedTimer clock;
  clock.start();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &window, [&] {
    char elapsed[32], total[32], caption[96];
    AppendTime(elapsed, sizeof elapsed, clock.elapsed() / 1000);
    AppendTime(total, sizeof total, 60);
    std::snprintf(caption, sizeof caption, "Orvane soundtrack player: %s (%s)", elapsed, total);
    window.setWindowTitle(QString::fromLatin1(caption));
  });
  timer.start(100);
  window.setWindowTitle(QStringLiteral("Orvane soundtrack player: 0:00:00 (0:01:00)"));
  window.show();
  return app.exec();
}
