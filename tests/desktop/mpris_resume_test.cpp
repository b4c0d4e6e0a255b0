// The media keys' Play while paused, on a private session bus: it carries on from where the
// sound was held, in the same track at the same frame, as the window's own Play does. Sound goes
// to SDL's dummy driver, which plays at the pace of a sound card.

#include <QTest>

#include "support/identified_tracks.h"
#include "support/library_fixture.h"
#include "support/qt/modal_answers.h"
#include "support/qt/private_bus.h"
#include "support/qt/window_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// A library of 20 nodes (no warning of a small library): abc_01 (half a second) and abc_02
// (four seconds), and empty groups.
std::vector<FixtureEntry> TwoTracks() {
  std::vector<FixtureEntry> entries{
      File("Music/abc/abc_01.raw", IdentifiedTrackBytes(1, 88200 / 2)),
      File("Music/abc/abc_02.raw", IdentifiedTrackBytes(2, 88200 * 4))};
  for (int i = 0; i < 17; ++i) entries.push_back(Folder("Music/z" + std::to_string(i)));
  return entries;
}

QString Status() {
  return Playerctl({"status"}).out.trimmed();
}

}  // namespace

class MprisResumeTest : public QObject {
  Q_OBJECT

 private slots:
  void playWhilePausedGoesOnFromTheFrameHeld();
};

void MprisResumeTest::playWhilePausedGoesOnFromTheFrameHeld() {
  WindowFixture fixture(TwoTracks());
  ModalAnswers answers;
  fixture.player().OpenDevice();
  fixture.ShowWindow();
  for (const char* track : {"abc/abc_01", "abc/abc_02"}) {
    fixture.Select(QString::fromLatin1(track));
    QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  }
  QCOMPARE(fixture.StateNames(), (QStringList{"abc_01", "abc_02"}));
  Player& player = fixture.player();

  QCOMPARE(Playerctl({"play"}).exitCode, 0);
  QTRY_VERIFY_WITH_TIMEOUT(player.Heard() && player.Heard()->entry == 1, 10000);
  QCOMPARE(Playerctl({"pause"}).exitCode, 0);
  QCOMPARE(Status(), QString("Paused"));
  const std::uint64_t held = player.Elapsed();
  const std::optional<HeardTrack> heldTrack = player.Heard();
  QVERIFY(heldTrack && heldTrack->entry == 1 && heldTrack->positionBytes > 0);
  QTest::qWait(300);
  QCOMPARE(player.Elapsed(), held);

  QCOMPARE(Playerctl({"play"}).exitCode, 0);
  QCOMPARE(Status(), QString("Playing"));  // a later call: the Play has been carried out
  // Resumed, not started again: the same track, from the very frame held, and on from there.
  const std::optional<HeardTrack> resumed = player.Heard();
  QVERIFY(resumed.has_value());
  QCOMPARE(resumed->entry, std::size_t(1));
  QVERIFY2(resumed->positionBytes >= heldTrack->positionBytes,
           qPrintable(QString("at %1 bytes into the track, held at %2")
                          .arg(resumed->positionBytes)
                          .arg(heldTrack->positionBytes)));
  QVERIFY(player.Elapsed() >= held);
  QTRY_VERIFY(player.Elapsed() > held);
  QCOMPARE(player.Heard()->entry, std::size_t(1));
  QVERIFY(answers.boxes().empty());
}

int main(int argc, char** argv) {
  return RunOnPrivateBus(argc, argv, [&] {
    MprisResumeTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "mpris_resume_test.moc"
