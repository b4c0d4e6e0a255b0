// Without a session bus the player works as before and says nothing about the missing bus.

#include <QDBusConnection>
#include <QTest>

#include "desktop/mpris_service.h"
#include "support/qt/modal_answers.h"
#include "support/qt/window_fixture.h"

using namespace orvane;
using namespace orvane::test;

class MprisNoBusTest : public QObject {
  Q_OBJECT

 private slots:
  void playsAndTellsNothing();
};

void MprisNoBusTest::playsAndTellsNothing() {
  // With a bus connected, the checks below would not cover the missing-bus case.
  QVERIFY2(!QDBusConnection::sessionBus().isConnected(), "a session bus answered");
  // Declared before the fixture, so it watches for boxes from the window's creation until after
  // its destruction.
  ModalAnswers answers;
  // 20 tracks and their group make 21 nodes; each track is 44100 bytes, half a second of sound.
  WindowFixture fixture(OneGroup(20, 88200 / 2));
  fixture.player().OpenDevice();
  fixture.ShowWindow();
  // The service object exists even without a bus, but holds no name.
  const MprisService* service = fixture.form().findChild<MprisService*>();
  QVERIFY(service != nullptr);
  QVERIFY(service->serviceName().isEmpty());

  fixture.Select("abc/abc_01");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  QTest::mouseClick(fixture.Button(2), Qt::LeftButton);
  QCOMPARE(fixture.Button(2)->text(), QString("Stop"));
  QTRY_VERIFY_WITH_TIMEOUT(fixture.player().Heard().has_value(), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(fixture.player().PlayedOut(), 10000);
  // Playing out leaves the button at Stop, so this click ends playback.
  QTest::mouseClick(fixture.Button(2), Qt::LeftButton);
  QCOMPARE(fixture.Button(2)->text(), QString("Play"));
  QVERIFY(answers.boxes().empty());
}

QTEST_MAIN(MprisNoBusTest)
#include "mpris_no_bus_test.moc"
