// The title bar on Wayland, where the window draws its own: while a track plays and nothing else
// in the window changes, the title bar on the screen must follow the caption's clock. Runs as a
// client of a headless weston (with_headless_weston.sh) and reads the screen back with
// weston-screenshooter.

#include <cstdlib>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTest>

#include "support/temp_dir.h"
#include "support/qt/window_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

constexpr int kSecondBytes = 88200;

// The compositor's whole screen; null when it could not be taken.
QImage Screenshot() {
  const TempDir dir;
  QProcess shooter;
  shooter.setWorkingDirectory(QString::fromStdString(dir.path()));
  shooter.start(QStringLiteral("weston-screenshooter"), {});
  if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0) return {};
  const QDir folder(QString::fromStdString(dir.path()));
  const QStringList shots = folder.entryList({QStringLiteral("*.png")}, QDir::Files);
  if (shots.size() != 1) return {};
  return QImage(folder.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
}

// The smallest rectangle holding every pixel for which `differs(x, y)` holds.
template <typename Predicate>
QRect BoundingBox(const QImage& image, Predicate differs) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (differs(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

// The window on a screenshot: all that is not the black background.
QRect WindowOn(const QImage& shot) {
  return BoundingBox(shot, [&](int x, int y) { return qGray(shot.pixel(x, y)) != 0; });
}

QRect Changed(const QImage& before, const QImage& after) {
  return BoundingBox(before, [&](int x, int y) { return before.pixel(x, y) != after.pixel(x, y); });
}

}  // namespace

class WaylandTitleTest : public QObject {
  Q_OBJECT

 private slots:
  void titleBarFollowsTheClock();
};

void WaylandTitleTest::titleBarFollowsTheClock() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
  const TempDir capture;
  setenv("SDL_AUDIODRIVER", "disk", 1);  // plays at a sound card's pace
  setenv("SDL_DISKAUDIOFILE", capture.At("capture.raw").c_str(), 1);

  // One twenty-second track among short ones: nothing in the window changes while it plays.
  std::vector<FixtureEntry> entries = OneGroup(20);
  entries[1].contents = std::string(20 * kSecondBytes, '\0');
  WindowFixture fixture(entries);
  QVERIFY(!fixture.player().OpenDevice());
  fixture.MakeWindow().show();  // a Wayland client cannot ask to be the active window
  QVERIFY(QTest::qWaitForWindowExposed(&fixture.form()));
  fixture.Select(QStringLiteral("abc/abc_01"));
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  QCOMPARE(fixture.ListedNames(), QStringList{QStringLiteral("abc_01")});
  QTest::mouseClick(fixture.Button(2), Qt::LeftButton);

  // The screen at the next caption: taken 300 ms after the caption changed, when the frame has
  // reached the compositor, and before it changes again (else taken at the next change).
  auto nextCaptionScreen = [&] {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const QString before = fixture.form().windowTitle();
      if (!QTest::qWaitFor([&] { return fixture.form().windowTitle() != before; }, 5000)) break;
      const QString caption = fixture.form().windowTitle();
      QTest::qWait(300);
      const QImage shot = Screenshot();
      if (fixture.form().windowTitle() == caption) return shot;
    }
    return QImage();
  };
  QVERIFY(QTest::qWaitFor(
      [&] {
        return fixture.form().windowTitle().startsWith("Orvane soundtrack player: 0:00:01 (");
      },
      10000));
  const QImage first = nextCaptionScreen();
  QVERIFY2(!first.isNull(), "no screenshot while the caption stood");
  const QImage second = nextCaptionScreen();
  QVERIFY2(!second.isNull(), "no screenshot while the next caption stood");

  // The title bar is the window's frame above its content (the frame's bottom edge counted in).
  const QRect window = WindowOn(first);
  QVERIFY(window.height() > fixture.form().height());
  const QRect titleBar(window.topLeft(),
                       QSize(window.width(), window.height() - fixture.form().height()));
  const QRect changed = Changed(first, second);
  QVERIFY2(!changed.isEmpty(), "the title bar shows the same time at two captions");
  QVERIFY2(titleBar.contains(changed), "something besides the title bar changed");
}

QTEST_MAIN(WaylandTitleTest)
#include "wayland_title_test.moc"
