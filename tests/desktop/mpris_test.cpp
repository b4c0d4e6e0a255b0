// The player on the desktop's media controls: the window on a private session bus, driven by
// the real clients a desktop has (playerctl, dbus-send) and watched with dbus-monitor, and the
// real program started twice on that bus. Sound goes to SDL's dummy driver, which plays at the
// pace of a sound card.

#include <cstdio>

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include "desktop/mpris_service.h"
#include "library/audio_format.h"
#include "support/child_process.h"
#include "support/identified_tracks.h"
#include "support/qt/dbus_text.h"
#include "support/qt/modal_answers.h"
#include "support/qt/private_bus.h"
#include "support/qt/window_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QStringList kStopped{"Play", "Clear list"};
const QStringList kPlaying{"Stop", "Stop && Clear list"};

// Empty groups, so that a library has the 20 nodes that keep the scan's warning away.
std::vector<FixtureEntry> Fillers(int groups) {
  std::vector<FixtureEntry> entries;
  for (int i = 0; i < groups; ++i) entries.push_back(Folder("Music/z" + std::to_string(i)));
  return entries;
}

struct Track {
  std::string name;
  std::uint64_t bytes;
  std::string folder = "";  // the group folder when it is not the name's first three bytes
};

// A shown window over a library of `tracks`, which are listed through Load list, as a user
// would list them.
class PlayerWindow {
 public:
  explicit PlayerWindow(const std::vector<Track>& tracks) : fixture_(Fillers(20)) {
    std::string list;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const Track& t = tracks[i];
      const std::string folder = t.folder.empty() ? t.name.substr(0, 3) : t.folder;
      fixture_.game().WriteFile("Music/" + folder + "/" + t.name + ".raw",
                                IdentifiedTrackBytes(static_cast<int>(i) + 1, t.bytes));
      list += t.name + "\r\n";
    }
    fixture_.player().OpenDevice();
    fixture_.ShowWindow();
    if (tracks.empty()) return;
    const std::string listFile = fixture_.game().WriteFile("list.txt", list);
    answers_.AnswerFileDialog(ChooseFile(QString::fromStdString(listFile)));
    Click(4);
  }

  WindowFixture& fixture() { return fixture_; }
  ModalAnswers& answers() { return answers_; }
  Player& player() { return fixture_.player(); }
  void Click(int button) { QTest::mouseClick(fixture_.Button(button), Qt::LeftButton); }
  QStringList Captions() const { return {fixture_.Button(2)->text(), fixture_.Button(3)->text()}; }
  MprisService* Service() { return fixture_.form().findChild<MprisService*>(); }

 private:
  WindowFixture fixture_;
  ModalAnswers answers_;
};

QString Status() {
  return Playerctl({"status"}).out.trimmed();
}

const DbusValue kMissing{QStringLiteral("missing"), {}, {}};

// One property of `interface`, read over the bus.
DbusValue Property(const QString& interface, const QString& name) {
  const ClientRun run = CallPlayer(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                   {"string:" + interface, "string:" + name});
  const std::vector<DbusMessage> reply = ParseDbusText(run.out);
  if (reply.size() != 1 || reply[0].arguments.size() != 1) return kMissing;
  return reply[0].arguments[0];
}

DbusValue PlayerProperty(const QString& name) {
  return Property(kPlayerInterface, name);
}

DbusValue Field(const DbusValue& dictionary, const QString& key) {
  return Entry(dictionary, key).value_or(kMissing);
}

// A signal's changes in short: "PlaybackStatus=Playing", "CanPlay=true",
// "Metadata=<title>|<album>|int64 <length>|object path <trackid>", "Metadata=" for no track.
QStringList Changes(const DbusMessage& signal) {
  QStringList changes;
  if (signal.arguments.size() != 3) return {"malformed signal: " + signal.header};
  const DbusValue& changed = signal.arguments[1];
  for (const QString& key : Keys(changed)) {
    const DbusValue value = *Entry(changed, key);
    if (key != QLatin1String("Metadata")) {
      changes << key + "=" + value.text;
      continue;
    }
    QStringList fields;
    for (const char* field : {"xesam:title", "xesam:album", "mpris:length", "mpris:trackid"})
      if (const std::optional<DbusValue> v = Entry(value, QString::fromLatin1(field)))
        fields << (v->type == QLatin1String("string") ? v->text : v->type + " " + v->text);
    changes << "Metadata=" + fields.join('|');
  }
  return changes;
}

}  // namespace

class MprisTest : public QObject {
  Q_OBJECT

 private slots:
  void identityAndCapabilities();
  void commandsAsTheButton_data();
  void commandsAsTheButton();
  void pauseHoldsAndPlayGoesOn();
  void metadataOfTheTrackHeard();
  void signalsWhileAListPlaysThrough();
  void commandsWhileABoxIsOpen_data();
  void commandsWhileABoxIsOpen();
  void failedPlayDoesNotHoldTheCaller();
  void raiseAndQuit_data();
  void raiseAndQuit();
  void runningPrograms();
};

void MprisTest::identityAndCapabilities() {
  PlayerWindow window({});
  QCOMPARE(window.Service()->serviceName(), QString("org.mpris.MediaPlayer2.orvane_player"));
  // The desktop finds the player's name and icon through its installed desktop entry.
  QVERIFY(QFile::exists(ORVANE_SOURCE_DIR "/data/org.orvane_player.Player.desktop"));
  QVERIFY(RunClient(QStringLiteral("playerctl"), {"-l"}).out.split('\n').contains("orvane_player"));

  struct Expected {
    const QString& interface;
    const char* property;
    const char* type;
    const char* value;
  };
  const Expected empty[] = {
      {kRootInterface, "DesktopEntry", "string", "org.orvane_player.Player"},
      {kRootInterface, "CanQuit", "boolean", "true"},
      {kRootInterface, "CanRaise", "boolean", "true"},
      {kRootInterface, "HasTrackList", "boolean", "false"},
      {kPlayerInterface, "PlaybackStatus", "string", "Stopped"},
      {kPlayerInterface, "CanPlay", "boolean", "false"},
      {kPlayerInterface, "CanPause", "boolean", "false"},
      {kPlayerInterface, "CanSeek", "boolean", "false"},
      {kPlayerInterface, "CanGoNext", "boolean", "false"},
      {kPlayerInterface, "CanGoPrevious", "boolean", "false"},
      {kPlayerInterface, "CanControl", "boolean", "true"},
      {kPlayerInterface, "Position", "int64", "0"},
      {kPlayerInterface, "Rate", "double", "1"},
      {kPlayerInterface, "Volume", "double", "1"},
  };
  auto check = [](const Expected& e) {
    const ClientRun run = GetAllProperties(e.interface);
    QCOMPARE(run.exitCode, 0);
    const std::vector<DbusMessage> reply = ParseDbusText(run.out);
    QCOMPARE(reply.size(), std::size_t(1));
    const std::optional<DbusValue> value =
        Entry(reply[0].arguments.at(0), QString::fromLatin1(e.property));
    QVERIFY2(value.has_value(), e.property);
    QCOMPARE(value->type, QString::fromLatin1(e.type));
    QCOMPARE(value->text, QString::fromLatin1(e.value));
  };
  for (const Expected& e : empty) {
    check(e);
    if (QTest::currentTestFailed()) return;
  }
  QCOMPARE(PlayerProperty("Metadata").type, QString("array"));
  QVERIFY(Keys(PlayerProperty("Metadata")).empty());
  // The identity names the game folder, so that two players on two folders differ.
  const QString folder =
      QFileInfo(QString::fromStdString(window.fixture().game().path())).fileName();
  QCOMPARE(Property(kRootInterface, "Identity").text, "Orvane soundtrack player (" + folder + ")");

  // A listed track makes it playable (lists are made in the window: nothing on the bus adds).
  window.fixture().game().WriteFile("Music/abc/abc_01.raw", std::string(400, '\1'));
  window.answers().AnswerFileDialog(ChooseFile(
      QString::fromStdString(window.fixture().game().WriteFile("list.txt", "abc_01\r\n"))));
  window.Click(4);
  for (const char* property : {"CanPlay", "CanPause"}) {
    check({kPlayerInterface, property, "boolean", "true"});
    if (QTest::currentTestFailed()) return;
  }

  // Nothing is opened from outside; the caller hears why.
  const ClientRun open =
      CallPlayer(kPlayerInterface + ".OpenUri", {"string:file:///tmp/abc_02.raw"});
  QVERIFY(open.exitCode != 0);
  QVERIFY2(open.err.contains("NotSupported"), qPrintable(open.err));
  QCOMPARE(window.fixture().StateNames(), QStringList{"abc_01"});
}

// Each command against the state playback is in: Play and Stop act where they can, Pause holds
// only what plays, PlayPause holds or goes on. The window has no pause of its own: while held,
// its Play/Stop button offers Play. An empty list that "plays" has nothing to sound and reads
// as stopped on the bus, with the window's button at Stop. playerctl declines everything while
// CanPlay is false, so a call on an empty list goes through dbus-send.
void MprisTest::commandsAsTheButton_data() {
  QTest::addColumn<bool>("listed");
  QTest::addColumn<QString>("before");   // "stopped", "playing" or "paused"
  QTest::addColumn<QString>("command");  // playerctl's, or a method name for dbus-send
  QTest::addColumn<QString>("status");   // after the command
  QTest::addColumn<QStringList>("captions");
  const QStringList paused{"Play", "Stop && Clear list"};
  QTest::newRow("play while stopped") << true << "stopped"
                                      << "play"
                                      << "Playing" << kPlaying;
  QTest::newRow("play while playing") << true << "playing"
                                      << "play"
                                      << "Playing" << kPlaying;
  QTest::newRow("play while paused") << true << "paused"
                                     << "play"
                                     << "Playing" << kPlaying;
  QTest::newRow("stop while playing") << true << "playing"
                                      << "stop"
                                      << "Stopped" << kStopped;
  QTest::newRow("stop while paused") << true << "paused"
                                     << "stop"
                                     << "Stopped" << kStopped;
  QTest::newRow("stop while stopped") << true << "stopped"
                                      << "stop"
                                      << "Stopped" << kStopped;
  QTest::newRow("play-pause while stopped") << true << "stopped"
                                            << "play-pause"
                                            << "Playing" << kPlaying;
  QTest::newRow("play-pause while playing") << true << "playing"
                                            << "play-pause"
                                            << "Paused" << paused;
  QTest::newRow("play-pause while paused") << true << "paused"
                                           << "play-pause"
                                           << "Playing" << kPlaying;
  QTest::newRow("pause while playing") << true << "playing"
                                       << "pause"
                                       << "Paused" << paused;
  QTest::newRow("pause while paused") << true << "paused"
                                      << "pause"
                                      << "Paused" << paused;
  QTest::newRow("pause while stopped") << true << "stopped"
                                       << "pause"
                                       << "Stopped" << kStopped;
  QTest::newRow("Play on an empty list") << false << "stopped"
                                         << "Play"
                                         << "Stopped" << kPlaying;
  QTest::newRow("Stop on an empty list") << false << "playing"
                                         << "Stop"
                                         << "Stopped" << kStopped;
}

void MprisTest::commandsAsTheButton() {
  QFETCH(bool, listed);
  QFETCH(QString, before);
  QFETCH(QString, command);
  QFETCH(QString, status);
  QFETCH(QStringList, captions);
  PlayerWindow window(listed ? std::vector<Track>{{"abc_01", 88200 * 20}} : std::vector<Track>{});
  if (before != "stopped") window.Click(2);
  if (before == "paused") {
    QCOMPARE(Playerctl({"pause"}).exitCode, 0);
    QTRY_VERIFY(window.player().Paused());
  }
  QCOMPARE(window.player().State() != Transport::kStopped, before != "stopped");

  const ClientRun run = command.front().isUpper() ? CallPlayer(kPlayerInterface + "." + command)
                                                  : Playerctl({command});
  QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.err));
  // The status comes from a later call, so the command has been carried out by then.
  QCOMPARE(Status(), status);
  QCOMPARE(window.Captions(), captions);
  // An empty list that "plays" has nothing to play.
  QCOMPARE(PlayerProperty("CanPlay").text, QString(listed ? "true" : "false"));
  QVERIFY(window.answers().boxes().empty());
}

// A pause holds the clock and the track heard, and Play goes on from the very place: the
// window's Play/Stop button as well as the media keys. After the list has played out the bus
// reads Stopped with no track, and Play plays the list again from its first entry.
void MprisTest::pauseHoldsAndPlayGoesOn() {
  PlayerWindow window({{"abc_01", 88200 / 2}, {"abc_02", 88200 * 3}});
  QCOMPARE(Playerctl({"play"}).exitCode, 0);
  QTRY_VERIFY(window.player().Heard() && window.player().Heard()->entry == 1);
  QCOMPARE(Playerctl({"pause"}).exitCode, 0);
  QCOMPARE(Status(), QString("Paused"));
  const std::uint64_t held = window.player().Elapsed();
  const DbusValue position = PlayerProperty("Position");
  QTest::qWait(400);
  QCOMPARE(window.player().Elapsed(), held);
  QCOMPARE(PlayerProperty("Position").text, position.text);
  QCOMPARE(Playerctl({"metadata", "xesam:title"}).out.trimmed(), QString("abc_02"));
  window.Click(2);  // Play goes on
  QCOMPARE(Status(), QString("Playing"));
  QCOMPARE(window.Captions(), kPlaying);
  QTRY_VERIFY(window.player().Elapsed() > held);

  QTRY_VERIFY_WITH_TIMEOUT(window.player().PlayedOut(), 10000);
  QCOMPARE(Status(), QString("Stopped"));
  QVERIFY(Keys(PlayerProperty("Metadata")).empty());
  QCOMPARE(window.Captions(), kPlaying);  // the window's playback is still on
  QCOMPARE(Playerctl({"play"}).exitCode, 0);
  QCOMPARE(Status(), QString("Playing"));
  QTRY_VERIFY(window.player().Heard().has_value());
  QCOMPARE(window.player().Heard()->entry, std::size_t(0));
}

void MprisTest::metadataOfTheTrackHeard() {
  // 300,001 bytes: 75,000 whole frames, 3,401,360.5 µs; the odd byte is never played.
  PlayerWindow window({{"abc_01", 300001}, {"abc_02", 88200 * 5}});
  QCOMPARE(Playerctl({"play"}).exitCode, 0);
  QTRY_VERIFY(window.player().Heard().has_value());

  const ClientRun shown =
      Playerctl({"metadata", "--format",
                 "{{xesam:title}}/{{xesam:album}}/{{mpris:length}}/{{mpris:trackid}}"});
  QCOMPARE(shown.exitCode, 0);
  const QStringList fields = shown.out.trimmed().split('/', Qt::SkipEmptyParts);
  QCOMPARE(fields.mid(0, 3), (QStringList{"abc_01", "abc", "3401360"}));

  // The wire types are what desktops insist on: an object path and an int64.
  const DbusValue metadata = PlayerProperty("Metadata");
  const DbusValue id = Field(metadata, "mpris:trackid");
  QCOMPARE(id.type, QString("object path"));
  QVERIFY2(id.text.startsWith("/") && !id.text.startsWith("/org/mpris/"), qPrintable(id.text));
  QCOMPARE(Field(metadata, "mpris:length").type, QString("int64"));
  QCOMPARE(Field(metadata, "xesam:title").type, QString("string"));

  // The position runs within the track.
  const DbusValue first = PlayerProperty("Position");
  QTest::qWait(500);
  const DbusValue later = PlayerProperty("Position");
  QCOMPARE(later.type, QString("int64"));
  QVERIFY2(first.text.toLongLong() < later.text.toLongLong(), qPrintable(later.text));
  QVERIFY(later.text.toLongLong() <= 3401360);
  // What a desktop reads is the position heard in the track, as the player had it between the
  // two looks around the call (by the player's own clock, not by the time waited here: on a busy
  // machine the device may play slower than the wall clock runs). playerctl carries the value
  // it was told on by the time it took.
  const std::uint64_t before = window.player().Heard()->positionBytes;
  QElapsedTimer call;
  call.start();
  const double seconds = Playerctl({"position"}).out.trimmed().toDouble();
  const double callSeconds = call.nsecsElapsed() / 1e9;
  const std::optional<HeardTrack> after = window.player().Heard();
  QVERIFY(after.has_value() && after->entry == 0);
  const auto inSeconds = [](std::uint64_t bytes) { return bytes / double(kBytesPerSecond); };
  const double kFrame = 1.0 / kSampleRate;  // the units of the two clocks round apart
  QVERIFY2(seconds > 0 && seconds >= inSeconds(before) - kFrame &&
               seconds <= inSeconds(after->positionBytes) + callSeconds + kFrame && seconds < 3.41,
           qPrintable(QString("%1 s, the player's %2 to %3 s")
                          .arg(seconds)
                          .arg(inSeconds(before))
                          .arg(inSeconds(after->positionBytes))));

  // The next entry has an id of its own, and its position starts from 0 again.
  QTRY_VERIFY_WITH_TIMEOUT(window.player().Heard() && window.player().Heard()->entry == 1, 10000);
  QCOMPARE(Playerctl({"metadata", "xesam:title"}).out.trimmed(), QString("abc_02"));
  QVERIFY(PlayerProperty("Position").text.toLongLong() < 1000000);
  const DbusValue nextId = Field(PlayerProperty("Metadata"), "mpris:trackid");
  QCOMPARE(nextId.type, QString("object path"));
  QVERIFY(nextId.text != id.text);

  // Stopped, nothing is heard.
  QCOMPARE(Playerctl({"stop"}).exitCode, 0);
  QCOMPARE(Status(), QString("Stopped"));
  QCOMPARE(PlayerProperty("Metadata").type, QString("array"));
  QVERIFY(Keys(PlayerProperty("Metadata")).empty());
  QCOMPARE(PlayerProperty("Position").text, QString("0"));
}

// Once per change, never per tick: when the list fills, when playback starts with its first
// track, at each boundary exactly once (the same track twice in a row is two entries), when the
// list has played out, and when the list empties. Titles are decoded as UTF-8, a byte that is
// not UTF-8 shows as U+FFFD.
void MprisTest::signalsWhileAListPlaysThrough() {
  SignalWatch watch;
  QVERIFY(watch.Start());
  const std::string latin1 = "ab\xff_01";
  PlayerWindow window(
      {{"abc_01", 44100}, {"äöü_01", 44100, "äöü"}, {"äöü_01", 44100, "äöü"}, {latin1, 44100}});
  QCOMPARE(window.fixture().StateNames().size(), 4);
  // Each step waits for a few ticks, so that each change is told on its own.
  QTest::qWait(300);
  QCOMPARE(Playerctl({"play"}).exitCode, 0);
  QTRY_VERIFY_WITH_TIMEOUT(window.player().PlayedOut(), 20000);
  QTest::qWait(300);
  QCOMPARE(Playerctl({"stop"}).exitCode, 0);
  QTRY_VERIFY(!window.player().Playing());
  QTest::qWait(300);
  window.Click(3);
  QTest::qWait(300);

  std::vector<QStringList> seen;
  for (const DbusMessage& message : ParseDbusText(watch.Stop()))
    if (message.IsSignal("PropertiesChanged")) seen.push_back(Changes(message));
  const QString entry = "|int64 500000|object path /org/orvane/player/list1/entry";
  const std::vector<QStringList> expected{
      {"CanPause=true", "CanPlay=true"},
      // Told once the first tick has queued the first entry, with its title.
      {"Metadata=abc_01|abc" + entry + "0", "PlaybackStatus=Playing"},
      {"Metadata=äöü_01|äöü" + entry + "1"},
      {"Metadata=äöü_01|äöü" + entry + "2"},
      {QString::fromUtf8("Metadata=ab\uFFFD_01|ab\uFFFD") + entry + "3"},
      {"Metadata=", "PlaybackStatus=Stopped"},  // played out; the Stop that follows changes nothing
      {"CanPause=false", "CanPlay=false"},
  };
  if (seen != expected) {
    for (const QStringList& s : seen) qWarning("seen: %s", qPrintable(s.join(", ")));
    QFAIL("the signals are not the expected ones");
  }
}

// While a box is open nobody can click Play/Stop: a command that would start playback is not
// carried out (it could open a box over the box, or play under Load list's dialog), and one
// that stops it is. Either way the caller is answered at once. CanPlay says so meanwhile.
void MprisTest::commandsWhileABoxIsOpen_data() {
  QTest::addColumn<bool>("playingBefore");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("status");  // during the box and after it
  QTest::addColumn<QStringList>("captions");
  QTest::addColumn<QString>("canPlay");  // under the box, before the command
  const QStringList paused{"Play", "Stop && Clear list"};
  // playerctl sends no Play while CanPlay is false: the player's own refusal is tried through
  // dbus-send.
  QTest::newRow("play") << false << "Play"
                        << "Stopped" << kStopped << "false";
  QTest::newRow("play-pause while stopped") << false << "PlayPause"
                                            << "Stopped" << kStopped << "false";
  QTest::newRow("stop") << true << "stop"
                        << "Stopped" << kStopped << "true";
  QTest::newRow("play-pause while playing") << true << "play-pause"
                                            << "Paused" << paused << "true";
  QTest::newRow("pause") << true << "pause"
                         << "Paused" << paused << "true";
}

void MprisTest::commandsWhileABoxIsOpen() {
  QFETCH(bool, playingBefore);
  QFETCH(QString, command);
  QFETCH(QString, status);
  QFETCH(QStringList, captions);
  QFETCH(QString, canPlay);
  PlayerWindow window({{"abc_01", 88200 * 20}});
  if (playingBefore) window.Click(2);

  ClientRun run;
  QString statusDuring;
  QStringList captionsDuring;
  QStringList canDuring;  // CanPlay and CanPause
  bool boxStillOpen = false;
  // The Help box stays open for a while; the commands come meanwhile.
  window.answers().AnswerBox(QMessageBox::Ok, 1500);
  QTimer::singleShot(200, [&] {
    canDuring = {PlayerProperty("CanPlay").text, PlayerProperty("CanPause").text};
    run = command.front().isUpper() ? CallPlayer(kPlayerInterface + "." + command)
                                    : Playerctl({command});
    statusDuring = Status();
    captionsDuring = window.Captions();
    boxStillOpen = QApplication::activeModalWidget() != nullptr;
  });
  window.Click(6);
  QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.err));
  QVERIFY(boxStillOpen);
  // Play cannot be clicked under a box, and the desktop is told so; the sound can be held.
  QCOMPARE(canDuring, (QStringList{canPlay, "true"}));
  QCOMPARE(PlayerProperty("CanPlay").text, QString("true"));
  QCOMPARE(statusDuring, status);
  QCOMPARE(captionsDuring, captions);  // shown at once, not once the box has closed
  QCOMPARE(Status(), status);
  QCOMPARE(window.Captions(), captions);
  QCOMPARE(window.answers().boxes().size(), std::size_t(1));  // the Help box alone
}

// Play that fails shows the window's box; the caller does not wait for the box to close.
void MprisTest::failedPlayDoesNotHoldTheCaller() {
  struct NoSoundSystem {
    NoSoundSystem() { setenv("SDL_AUDIODRIVER", "no-such-sound-system", 1); }
    ~NoSoundSystem() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  } noSoundSystem;
  PlayerWindow window({{"abc_01", 88200}});
  window.answers().AnswerBox(QMessageBox::Ok, 3000);
  ChildProcess playerctl("playerctl", {"-p", "orvane_player", "play"});
  // Looked at from a timer, which runs inside the box's own event loop as well.
  bool answeredWhileBoxOpen = false;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (playerctl.Running()) return;
    look.stop();
    // Either the box is still to come, or it is open.
    answeredWhileBoxOpen =
        window.answers().boxes().empty() || QApplication::activeModalWidget() != nullptr;
  });
  look.start(10);
  QTRY_VERIFY_WITH_TIMEOUT(!look.isActive(), 10000);
  QVERIFY(answeredWhileBoxOpen);
  QCOMPARE(playerctl.ExitCode(), std::optional<int>(0));
  QTRY_COMPARE(window.answers().boxes().size(), std::size_t(1));
  QVERIFY2(window.answers().boxes()[0].text.startsWith("No sound device could be opened"),
           qPrintable(window.answers().boxes()[0].text));
  QCOMPARE(window.Captions(), kStopped);
  QCOMPARE(Status(), QString("Stopped"));
}

// Raise brings the window back; Quit closes it as its close button does (playback stops, the
// device closes), unless a box or dialog is open, which blocks the close button too.
void MprisTest::raiseAndQuit_data() {
  QTest::addColumn<bool>("boxOpen");
  QTest::newRow("quit") << false;
  QTest::newRow("quit while a box is open") << true;
}

void MprisTest::raiseAndQuit() {
  QFETCH(bool, boxOpen);
  PlayerWindow window({{"abc_01", 88200 * 20}});
  TForm1& form = window.fixture().form();
  form.showMinimized();
  QTRY_VERIFY(form.isMinimized());
  QCOMPARE(CallPlayer(kRootInterface + ".Raise").exitCode, 0);
  QTRY_VERIFY(!form.isMinimized() && form.isVisible());

  window.Click(2);
  ClientRun quit;
  if (boxOpen) {
    window.answers().AnswerBox(QMessageBox::Ok, 1500);
    QTimer::singleShot(200, [&] {
      quit = CallPlayer(kRootInterface + ".Quit");
      QTest::qWait(300);
    });
    window.Click(6);
  } else {
    quit = CallPlayer(kRootInterface + ".Quit");
  }
  QCOMPARE(quit.exitCode, 0);
  QTest::qWait(300);
  QCOMPARE(form.isVisible(), boxOpen);
  QCOMPARE(window.player().Playing(), boxOpen);
  QCOMPARE(window.player().DeviceOpen(), boxOpen);
}

// The program itself, twice, on two game folders: the first takes the player's name, the second
// an instance name of it, each tells its own game folder in its identity, both answer
// playerctl, and each quits when told to.
void MprisTest::runningPrograms() {
  TempDir games[2];
  std::vector<std::string> names;
  for (int i = 1; i <= 20; ++i)
    names.push_back("abc_" + QString::number(i).rightJustified(2, '0').toStdString());
  for (TempDir& game : games) WriteTracks(game, names, 88200);
  // The environment of this test: the offscreen platform, the dummy sound driver, the bus.
  std::unique_ptr<ChildProcess> programs[2];
  QString playerNames[2];
  for (int i = 0; i < 2; ++i) {
    programs[i] =
        std::make_unique<ChildProcess>(ORVANE_PLAYER, std::vector<std::string>{}, games[i].path());
    QVERIFY(programs[i]->started());
    playerNames[i] = i == 0 ? QString("orvane_player")
                            : QString("orvane_player.instance%1").arg(programs[i]->pid());
    QTRY_VERIFY_WITH_TIMEOUT(
        RunClient("playerctl", {"-l"}).out.split('\n').contains(playerNames[i]), 10000);
  }
  // Each names its own game folder, so a desktop can tell the two apart.
  for (int i = 0; i < 2; ++i) {
    const ClientRun identity =
        RunClient("dbus-send",
                  {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2." + playerNames[i],
                   "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                   "string:" + kRootInterface, "string:Identity"});
    const std::vector<DbusMessage> reply = ParseDbusText(identity.out);
    QCOMPARE(reply.size(), std::size_t(1));
    const QString folder = QFileInfo(QString::fromStdString(games[i].path())).fileName();
    QCOMPARE(reply[0].arguments.at(0).text, "Orvane soundtrack player (" + folder + ")");
  }
  for (const QString& name : playerNames) {
    QCOMPARE(RunClient("playerctl", {"-p", name, "status"}).out.trimmed(), QString("Stopped"));
    const ClientRun quit = RunClient(
        "dbus-send", {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2." + name,
                      "/org/mpris/MediaPlayer2", kRootInterface + ".Quit"});
    QCOMPARE(quit.exitCode, 0);
  }
  for (const std::unique_ptr<ChildProcess>& program : programs) {
    QTRY_VERIFY_WITH_TIMEOUT(!program->Running(), 10000);
    QVERIFY2(program->ExitCode() == 0, program->Errors().c_str());
  }
  QVERIFY(!RunClient("playerctl", {"-l"}).out.contains("orvane_player"));
}

int main(int argc, char** argv) {
  return RunOnPrivateBus(argc, argv, [&] {
    MprisTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "mpris_test.moc"
