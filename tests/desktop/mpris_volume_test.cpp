// The media-key interface's volume is our stream's volume on the sound server: set with
// playerctl, it is what the server's own tool (pactl) shows; changed with pactl, the desktop is
// told. And what Introspect answers is the interfaces' own XML: argument names and the
// annotations saying which properties are announced. Runs on a private PulseAudio-compatible
// server (with_sound_server) and a private session bus of its own.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDBusConnection>
#include <QRegularExpression>
#include <QTest>

#include "support/qt/dbus_text.h"
#include "support/qt/modal_answers.h"
#include "support/qt/private_bus.h"
#include "support/qt/window_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The Volume property as the bus reads it; NaN when it cannot be read.
double BusVolume() {
  const ClientRun run = CallPlayer(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                   {"string:" + kPlayerInterface, "string:Volume"});
  const std::vector<DbusMessage> reply = ParseDbusText(run.out);
  if (reply.size() != 1 || reply[0].arguments.size() != 1) return std::nan("");
  bool ok = false;
  const double volume = reply[0].arguments[0].text.toDouble(&ok);
  return ok ? volume : std::nan("");
}

// Our stream on the server: its index, and its volume in per cent as pactl shows it.
struct SinkInput {
  QString index;
  int percent = -1;
};
SinkInput OurStream() {
  const ClientRun list = RunClient(QStringLiteral("pactl"), {"list", "sink-inputs"});
  SinkInput input;
  const QRegularExpression index(QStringLiteral("^Sink Input #(\\d+)"),
                                 QRegularExpression::MultilineOption);
  const QRegularExpression volume(QStringLiteral("^\\s*Volume: .*? (\\d+)%"),
                                  QRegularExpression::MultilineOption);
  if (const auto m = index.match(list.out); m.hasMatch()) input.index = m.captured(1);
  if (const auto m = volume.match(list.out); m.hasMatch()) input.percent = m.captured(1).toInt();
  return input;
}

bool Near(double a, double b) {
  return std::abs(a - b) < 0.01;
}

}  // namespace

class MprisVolumeTest : public QObject {
  Q_OBJECT

 private slots:
  void volumeIsTheStreamsOnTheServer();
  void introspectionIsTheInterfacesOwn();
};

void MprisVolumeTest::volumeIsTheStreamsOnTheServer() {
  WindowFixture fixture(OneGroup(20));
  QVERIFY(!fixture.player().OpenDevice());
  fixture.ShowWindow();
  QTRY_VERIFY_WITH_TIMEOUT(!OurStream().index.isEmpty(), 10000);
  QTRY_VERIFY(Near(BusVolume(), OurStream().percent / 100.0));

  SignalWatch watch;
  QVERIFY(watch.Start());
  struct Change {
    const char* how;
    QStringList command;  // playerctl's or pactl's; %1 stands for our stream's index
    double volume;
  };
  const Change changes[] = {
      {"playerctl volume 0.5", {"playerctl", "-p", "orvane_player", "volume", "0.5"}, 0.5},
      {"pactl 30%", {"pactl", "set-sink-input-volume", "%1", "30%"}, 0.3},
      {"playerctl volume 0.8", {"playerctl", "-p", "orvane_player", "volume", "0.8"}, 0.8},
      {"pactl 100%", {"pactl", "set-sink-input-volume", "%1", "100%"}, 1.0},
  };
  for (const Change& c : changes) {
    QStringList arguments = c.command.mid(1);
    arguments.replaceInStrings(QStringLiteral("%1"), OurStream().index);
    QCOMPARE(RunClient(c.command.first(), arguments).exitCode, 0);
    QTRY_VERIFY2_WITH_TIMEOUT(Near(OurStream().percent / 100.0, c.volume), c.how, 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(Near(BusVolume(), c.volume), c.how, 5000);
  }
  // Each change was told, once the server had it.
  const std::vector<DbusMessage> sent = ParseDbusText(watch.Stop());
  QStringList told;
  for (const DbusMessage& message : sent)
    if (message.arguments.size() == 3)
      if (const std::optional<DbusValue> v = Entry(message.arguments[1], QStringLiteral("Volume")))
        told << QString::number(v->text.toDouble(), 'f', 2);
  QCOMPARE(told, (QStringList{"0.50", "0.30", "0.80", "1.00"}));
}

void MprisVolumeTest::introspectionIsTheInterfacesOwn() {
  WindowFixture fixture(OneGroup(20));
  fixture.ShowWindow();
  const ClientRun run =
      RunClient(QStringLiteral("dbus-send"),
                {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.orvane_player",
                 "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Introspectable.Introspect"});
  QCOMPARE(run.exitCode, 0);
  const QString xml = run.out;
  QVERIFY2(!xml.contains(QStringLiteral("arg_")), qPrintable(xml));
  const char* const expected[] = {
      R"(<arg direction="in" type="x" name="Offset"/>)",
      R"(<arg direction="in" type="o" name="TrackId"/>)",
      R"(<arg direction="in" type="x" name="Position"/>)",
      R"(<arg direction="in" type="s" name="Uri"/>)",
      R"(<arg name="Position" type="x"/>)",
      R"(<property name="Volume" type="d" access="readwrite">)",
      R"(<property name="Rate" type="d" access="readwrite">)",
  };
  for (const char* part : expected) QVERIFY2(xml.contains(QLatin1String(part)), part);
  // Every property says whether PropertiesChanged announces it; Position and CanControl are
  // not announced.
  const QRegularExpression property(
      QStringLiteral("<property name=\"(\\w+)\"[^>]*>\\s*<annotation "
                     "name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"(\\w+)\""));
  QStringList notAnnounced;
  int annotated = 0;
  for (auto it = property.globalMatch(xml); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    ++annotated;
    if (m.captured(2) == QLatin1String("false")) notAnnounced << m.captured(1);
  }
  QCOMPARE(annotated, int(xml.count(QStringLiteral("<property "))));
  QCOMPARE(notAnnounced, (QStringList{"Position", "CanControl"}));
}

int main(int argc, char** argv) {
  unsetenv("SDL_AUDIODRIVER");  // our own stream on the server, through libpulse
  return RunOnPrivateBus(argc, argv, [&] {
    MprisVolumeTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "mpris_volume_test.moc"
