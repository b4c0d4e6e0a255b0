// Playback through the window, against SDL's disk driver: the device's whole output is written
// to a file, which must be exactly the listed tracks' frames one after another. Tracks carry
// their id and frame number in every sample, so any gap, loss or reordering shows.

#include <cstdlib>

#include <QAccessible>
#include <QFont>
#include <QIcon>
#include <QTest>
#include <QTimer>

#include "support/identified_tracks.h"
#include "support/qt/modal_answers.h"
#include "support/qt/window_fixture.h"
#include "window/error_display.h"
#include "window/playlist_model.h"

using namespace orvane;
using namespace orvane::test;

namespace {

constexpr int kSecondFrames = 22050;

// Points the next device open at a fresh capture file (real-time pace, as a sound card).
class DiskCapture {
 public:
  DiskCapture() : path_(dir_.At("capture.raw")) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
  }
  ~DiskCapture() { unsetenv("SDL_DISKAUDIOFILE"); }
  std::string Output() const { return ReadBinaryFile(path_); }

 private:
  TempDir dir_;
  std::string path_;
};

struct ListedTrack {
  std::string name;
  IdentifiedTrack track;
};

// A library of the given tracks plus empty groups, so that it has at least 20 nodes.
std::vector<FixtureEntry> Fillers(int groups) {
  std::vector<FixtureEntry> entries;
  for (int i = 0; i < groups; ++i) entries.push_back(Folder("Music/z" + std::to_string(i)));
  return entries;
}

class PlayingWindow {
 public:
  PlayingWindow(const std::vector<ListedTrack>& tracks, int fillerGroups)
      : fixture_(Fillers(fillerGroups)) {
    for (const ListedTrack& t : tracks)
      WriteIdentifiedTrack(fixture_.game().path(), t.name, t.track);
    // As at start-up: the device first, then the window.
    const std::optional<Failure> failure = fixture_.player().OpenDevice();
    deviceOpened_ = !failure;
    if (failure) deviceReason_ = failure->reason;
    fixture_.ShowWindow();
  }

  WindowFixture& fixture() { return fixture_; }
  bool deviceOpened() const { return deviceOpened_; }
  // The sound system's reason when the device did not open at start-up.
  const std::string& deviceReason() const { return deviceReason_; }
  const FeederState& feeder() { return fixture_.player().Feeder(); }
  QString Title() { return fixture_.form().windowTitle(); }

  void Add(const QString& node) {
    fixture_.Select(node);
    QTest::keyClick(fixture_.Tree(), Qt::Key_Return);
  }
  void Click(int button) { QTest::mouseClick(fixture_.Button(button), Qt::LeftButton); }
  QStringList Captions() const { return {fixture_.Button(2)->text(), fixture_.Button(3)->text()}; }
  bool PlayedOut() { return fixture_.player().PlayedOut(); }
  // Closes the window, which resets and closes the device: the capture is complete.
  void Close() {
    QTest::qWait(300);  // what the device took last reaches the file
    fixture_.form().close();
  }

 private:
  WindowFixture fixture_;
  bool deviceOpened_ = false;
  std::string deviceReason_;
};

const QStringList kStopped{"Play", "Clear list"};
const QStringList kPlaying{"Stop", "Stop && Clear list"};

// The frame a track starts with, as it comes out of the device: left = id, right = 1.
std::size_t FindTrackStart(const std::string& captured, int id, std::size_t from) {
  for (std::size_t at = from; at + 4 <= captured.size(); at += 4) {
    const auto left =
        static_cast<std::int16_t>(static_cast<unsigned char>(captured[at]) |
                                  (static_cast<unsigned char>(captured[at + 1]) << 8));
    const auto right =
        static_cast<std::int16_t>(static_cast<unsigned char>(captured[at + 2]) |
                                  (static_cast<unsigned char>(captured[at + 3]) << 8));
    if (left == id && right == 1) return at;
  }
  return std::string::npos;
}

// How a play-list row shows the entry heard: "" when it is not marked, else what a screen reader
// hears of it ("playing", "paused"), with "bold" when the row is drawn bold and "sign" when a
// sign stands beside it. The text stays the name, whatever the mark.
QString MarkOf(QListView* list, int row) {
  const QModelIndex index = list->model()->index(row, 0);
  QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(list)->tableInterface();
  QString mark = table->cellAt(row, 0)->text(QAccessible::Description);
  if (qvariant_cast<QFont>(index.data(Qt::FontRole)).bold()) mark += QStringLiteral(" bold");
  if (!qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).isNull())
    mark += QStringLiteral(" sign");
  return mark.trimmed();
}

// The rows marked, as "row: mark".
QStringList Marked(QListView* list) {
  QStringList marked;
  for (int row = 0; row < list->model()->rowCount(); ++row)
    if (const QString mark = MarkOf(list, row); !mark.isEmpty())
      marked << QString::number(row) + ": " + mark;
  return marked;
}

}  // namespace

class PlaybackWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void wholeListPlaysWithoutGaps();
  void stopMidTrackThenPlayFromTheStart();
  void clearWhilePlaying();
  void emptyListPlayThenAdd();
  void closeWhilePlaying();
  void skippedTracksNeverPileUpBoxes();
  void feedReportWaitsForABoxOpenedBeforeItCame();
  void playWithoutDevice();
  void entryHeardMarked();
};

void PlaybackWindowTest::wholeListPlaysWithoutGaps() {
  DiskCapture capture;
  ModalAnswers answers;
  // 21 tracks of 0.3 to 1 s, some of them not a whole number of frames, one of them empty;
  // abc_15 is deleted before its turn comes and abd_01 is appended while the list plays.
  const std::uint64_t frames[] = {6615,  9000,  12001, 22050, 7000,  15000, 0,
                                  8000,  20000, 6700,  11025, 6615,  18000, 9999,
                                  10000, 7777,  13000, 6615,  21000, 8888,  16000};
  const std::uint64_t tails[] = {0, 1, 2, 3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 1, 0, 0, 2, 0, 0, 0};
  std::vector<ListedTrack> tracks;
  for (int i = 0; i < 21; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "abc_%02d", i + 1);
    const std::uint64_t bytes = i == 6 ? 0 : frames[i] * 4 + tails[i];
    tracks.push_back({name, {i + 1, bytes}});
  }
  tracks.push_back({"abd_01", {22, 14000 * 4 + 1}});
  PlayingWindow window(tracks, 0);
  QVERIFY(window.deviceOpened());
  QVERIFY(answers.boxes().empty());  // 2 groups and 22 tracks

  window.Add("abc");
  QCOMPARE(window.fixture().ListedNames().size(), 21);
  QCOMPARE(window.Captions(), kStopped);
  window.Click(2);
  QCOMPARE(window.Captions(), kPlaying);
  QVERIFY(
      QFile::remove(QString::fromStdString(window.fixture().game().At("Music/abc/abc_15.raw"))));

  // The title's clock runs with the device.
  QTRY_VERIFY_WITH_TIMEOUT(window.Title().startsWith("Orvane soundtrack player: 0:00:01 ("), 10000);
  window.Add("abd/abd_01");
  QCOMPARE(window.fixture().ListedNames().size(), 22);
  QTRY_VERIFY_WITH_TIMEOUT(window.PlayedOut(), 60000);
  QCOMPARE(window.Captions(), kPlaying);  // playing stays on when the list runs out
  QCOMPARE(window.fixture().player().State(), Transport::kPlayedOut);
  window.Close();

  // The missing track was told once and skipped; the rest played back to back.
  const std::vector<SeenModal> boxes = answers.boxes();
  QCOMPARE(boxes.size(), std::size_t(1));
  QCOMPARE(boxes[0].text, QString("abc_15 could not be played and was skipped: File not found."));
  QCOMPARE(boxes[0].icon, QMessageBox::Critical);
  QCOMPARE(boxes[0].title, ApplicationTitle());

  std::vector<IdentifiedTrack> expected;
  for (const ListedTrack& t : tracks)
    if (t.name != "abc_15") expected.push_back(t.track);
  const StreamCheck check = CheckIdentifiedStream(capture.Output(), expected);
  QVERIFY2(check.ok, check.failure.c_str());
}

void PlaybackWindowTest::stopMidTrackThenPlayFromTheStart() {
  DiskCapture capture;
  ModalAnswers answers;
  const std::vector<ListedTrack> tracks{{"abc_01", {1, kSecondFrames * 4}},
                                        {"abc_02", {2, kSecondFrames * 4 + 3}},
                                        {"abc_03", {3, kSecondFrames * 4}}};
  PlayingWindow window(tracks, 17);
  window.Add("abc");
  window.Click(2);
  QCOMPARE(window.Captions(), kPlaying);
  // The ticks, and so the music and the clock, go on behind an open box.
  answers.AnswerBox(QMessageBox::Ok, 800);
  window.Click(6);
  QCOMPARE(answers.boxes().size(), std::size_t(1));
  QVERIFY(window.fixture().player().Elapsed() >= 88200 * 6 / 10);
  QVERIFY(window.Title().startsWith("Orvane soundtrack player: 0:00:0"));
  answers.Clear();
  QTRY_VERIFY_WITH_TIMEOUT(window.fixture().player().Elapsed() >= 88200 * 3 / 2, 10000);
  const std::uint64_t stoppedAt = window.fixture().player().Elapsed() / 4;
  window.Click(2);
  QCOMPARE(window.Captions(), kStopped);
  QCOMPARE(window.fixture().player().State(), Transport::kStopped);
  QCOMPARE(window.fixture().player().Elapsed(), 0u);
  QTRY_COMPARE(window.Title(), QString("Orvane soundtrack player: 0:00:00 (0:00:03)"));
  QTest::qWait(300);

  window.Click(2);  // again from the first entry
  QCOMPARE(window.Captions(), kPlaying);
  QTRY_VERIFY_WITH_TIMEOUT(window.PlayedOut(), 30000);
  window.Close();
  QVERIFY(answers.boxes().empty());

  const std::string out = capture.Output();
  const std::size_t first = FindTrackStart(out, 1, 0);
  QVERIFY(first != std::string::npos);
  const std::size_t again = FindTrackStart(out, 1, first + 4);
  QVERIFY(again != std::string::npos);
  std::vector<IdentifiedTrack> expected;
  for (const ListedTrack& t : tracks) expected.push_back(t.track);
  const StreamCheck before = CheckIdentifiedStream(std::string_view(out).substr(0, again), expected,
                                                   StreamEnd::kMayStopEarly);
  QVERIFY2(before.ok, before.failure.c_str());
  QVERIFY(before.matchedFrames >= stoppedAt);
  // Silence at once: what came out after Stop is at most what the device had in hand.
  QVERIFY2(before.matchedFrames <= stoppedAt + kSecondFrames / 10,
           qPrintable(
               QString("heard %1 frames, stopped at %2").arg(before.matchedFrames).arg(stoppedAt)));
  const StreamCheck after = CheckIdentifiedStream(std::string_view(out).substr(again), expected);
  QVERIFY2(after.ok, after.failure.c_str());
}

void PlaybackWindowTest::clearWhilePlaying() {
  DiskCapture capture;
  ModalAnswers answers;
  const std::vector<ListedTrack> tracks{{"abc_01", {1, kSecondFrames * 4}},
                                        {"abc_02", {2, kSecondFrames * 4}}};
  PlayingWindow window(tracks, 18);
  window.Add("abc");
  window.Click(2);
  QTRY_VERIFY_WITH_TIMEOUT(window.fixture().player().Elapsed() > 0, 10000);
  window.Click(3);
  QCOMPARE(window.Captions(), kStopped);
  QCOMPARE(window.fixture().player().State(), Transport::kStopped);
  QVERIFY(window.fixture().ListedNames().isEmpty());
  QCOMPARE(window.fixture().player().Total(), 0u);
  QTRY_COMPARE(window.Title(), QString("Orvane soundtrack player: 0:00:00 (0:00:00)"));
  window.Close();
  QVERIFY(answers.boxes().empty());
  const StreamCheck check = CheckIdentifiedStream(
      capture.Output(), {tracks[0].track, tracks[1].track}, StreamEnd::kMayStopEarly);
  QVERIFY2(check.ok, check.failure.c_str());
  QVERIFY(check.matchedFrames < kSecondFrames);
}

void PlaybackWindowTest::emptyListPlayThenAdd() {
  DiskCapture capture;
  ModalAnswers answers;
  const std::vector<ListedTrack> tracks{{"abc_01", {1, kSecondFrames * 4 + 2}}};
  PlayingWindow window(tracks, 19);
  window.Click(2);
  QCOMPARE(window.Captions(), kPlaying);
  QTest::qWait(300);
  QCOMPARE(window.feeder().NextTrack, 0);
  QCOMPARE(window.fixture().player().Elapsed(), 0u);

  window.Add("abc/abc_01");
  QTRY_COMPARE_WITH_TIMEOUT(window.feeder().NextTrack, 1, 1000);
  QTRY_VERIFY_WITH_TIMEOUT(window.PlayedOut(), 10000);
  QTRY_COMPARE(window.Title(), QString("Orvane soundtrack player: 0:00:01 (0:00:01)"));
  QCOMPARE(window.Captions(), kPlaying);
  window.Click(2);
  QCOMPARE(window.Captions(), kStopped);
  window.Close();
  QVERIFY(answers.boxes().empty());
  const StreamCheck check = CheckIdentifiedStream(capture.Output(), {tracks[0].track});
  QVERIFY2(check.ok, check.failure.c_str());
}

void PlaybackWindowTest::closeWhilePlaying() {
  DiskCapture capture;
  const std::vector<ListedTrack> tracks{{"abc_01", {1, 30000 * 4}}, {"abc_02", {2, 30000 * 4}}};
  PlayingWindow window(tracks, 18);
  window.Add("abc");
  window.Click(2);
  QTRY_VERIFY_WITH_TIMEOUT(window.fixture().player().Elapsed() > 0, 10000);
  window.fixture().form().close();
  QVERIFY(!window.fixture().player().DeviceOpen());
  QCOMPARE(window.fixture().player().State(), Transport::kStopped);
  const std::string out = capture.Output();
  QTest::qWait(200);
  QCOMPARE(capture.Output().size(), out.size());  // nothing more comes out
  const StreamCheck check =
      CheckIdentifiedStream(out, {tracks[0].track, tracks[1].track}, StreamEnd::kMayStopEarly);
  QVERIFY2(check.ok, check.failure.c_str());
  QVERIFY(check.matchedFrames < 30000);
}

void PlaybackWindowTest::skippedTracksNeverPileUpBoxes() {
  DiskCapture capture;
  ModalAnswers answers;
  // The first report stays open for a while; the failures that come meanwhile wait for it.
  answers.AnswerBox(QMessageBox::Ok, 1500);
  const std::vector<ListedTrack> tracks{{"abc_01", {1, 8000 * 4}}, {"abc_02", {2, 8000 * 4}},
                                        {"abc_03", {3, 9000 * 4}}, {"abc_04", {4, 8000 * 4}},
                                        {"abc_05", {5, 8000 * 4}}, {"abc_06", {6, 9000 * 4}},
                                        {"abc_07", {7, 8000 * 4}}, {"abc_08", {8, 9000 * 4}}};
  PlayingWindow window(tracks, 11);
  window.Add("abc");
  for (const char* gone : {"abc_02", "abc_04", "abc_05", "abc_07"})
    QVERIFY(QFile::remove(QString::fromStdString(
        window.fixture().game().At(std::string("Music/abc/") + gone + ".raw"))));
  window.Click(2);
  QTRY_VERIFY_WITH_TIMEOUT(window.PlayedOut(), 30000);
  QTRY_COMPARE_WITH_TIMEOUT(answers.boxes().size(), std::size_t(2), 5000);
  QTest::qWait(300);
  window.Close();

  const std::vector<SeenModal> boxes = answers.boxes();
  QCOMPARE(boxes.size(), std::size_t(2));
  QCOMPARE(boxes[0].text, QString("abc_02 could not be played and was skipped: File not found."));
  QCOMPARE(boxes[1].text, QString("abc_04 could not be played and was skipped: File not found.\n\n"
                                  "2 more tracks could not be played either."));
  for (const SeenModal& box : boxes) QCOMPARE(box.otherBoxesShown, 0);
  // Playback went on behind the open box, without a gap.
  const StreamCheck check = CheckIdentifiedStream(
      capture.Output(), {tracks[0].track, tracks[2].track, tracks[5].track, tracks[7].track});
  QVERIFY2(check.ok, check.failure.c_str());
}

void PlaybackWindowTest::feedReportWaitsForABoxOpenedBeforeItCame() {
  DiskCapture capture;
  ModalAnswers answers;
  answers.AnswerBox(QMessageBox::Ok, 300);
  const std::vector<ListedTrack> tracks{{"abc_01", {1, 8000 * 4}}, {"abc_02", {2, 8000 * 4}}};
  PlayingWindow window(tracks, 17);
  window.Add("abc");
  QVERIFY(
      QFile::remove(QString::fromStdString(window.fixture().game().At("Music/abc/abc_01.raw"))));
  QTimer* timer = window.fixture().Control<QTimer>("Timer1");
  timer->stop();  // this test makes the ticks itself
  window.Click(2);
  // The tick finds abc_01 gone and sends its report on its way; before it arrives, another box
  // opens (as a click handled first might open one). The report waits for that box to close.
  window.fixture().form().Timer1Timer();
  QMessageBox::information(&window.fixture().form(), "Elsewhere", "Another box");
  timer->start();
  QTRY_COMPARE_WITH_TIMEOUT(answers.boxes().size(), std::size_t(2), 5000);
  window.Click(2);
  window.Close();

  const std::vector<SeenModal> boxes = answers.boxes();
  QCOMPARE(boxes[0].text, QString("Another box"));
  QCOMPARE(boxes[1].text, QString("abc_01 could not be played and was skipped: File not found."));
  for (const SeenModal& box : boxes) QCOMPARE(box.otherBoxesShown, 0);
}

void PlaybackWindowTest::playWithoutDevice() {
  setenv("SDL_AUDIODRIVER", "no-such-sound-system", 1);
  ModalAnswers answers;
  const std::vector<ListedTrack> tracks{{"abc_01", {1, kSecondFrames * 4}}};
  PlayingWindow window(tracks, 19);
  QVERIFY(!window.deviceOpened());
  window.Add("abc/abc_01");
  QCOMPARE(window.fixture().ListedNames(), QStringList{"abc_01"});
  window.Click(2);  // tries the device once more, then says why it cannot play
  QCOMPARE(window.Captions(), kStopped);
  QCOMPARE(window.fixture().player().State(), Transport::kStopped);
  const std::vector<SeenModal> boxes = answers.boxes();
  QCOMPARE(boxes.size(), std::size_t(1));
  QCOMPARE(boxes[0].icon, QMessageBox::Critical);
  QCOMPARE(boxes[0].title, ApplicationTitle());
  const QString reason = QString::fromStdString(window.deviceReason());
  QVERIFY(!reason.isEmpty());
  // In words first, then what each sound system said, a line each.
  QVERIFY2(boxes[0].text.startsWith(
               "No sound device could be opened, so nothing can be played.\n\n" + reason),
           qPrintable(boxes[0].text));
  // The rest of the window works; elapsed reads 0 without a device.
  QTRY_COMPARE(window.Title(), QString("Orvane soundtrack player: 0:00:00 (0:00:01)"));
  window.Click(3);
  QVERIFY(window.fixture().ListedNames().isEmpty());
  setenv("SDL_AUDIODRIVER", "disk", 1);
}

// The entry being heard is marked by its look and its description, follows the music from entry
// to entry, says when it is held, is scrolled into view, and goes when playback stops.
void PlaybackWindowTest::entryHeardMarked() {
  DiskCapture capture;
  ModalAnswers answers;
  // Long enough that a busy machine's test sees each entry heard.
  std::vector<ListedTrack> tracks{{"abc_01", {1, kSecondFrames * 4 * 3 / 2}},
                                  {"abc_02", {2, kSecondFrames * 4 * 3}}};
  for (int i = 3; i <= 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "abc_%02d", i);
    tracks.push_back({name, {i, 4000}});
  }
  PlayingWindow window(tracks, 0);
  window.Add("abc");
  QListView* list = window.fixture().List();
  QCOMPARE(list->model()->rowCount(), 40);
  QVERIFY(Marked(list).isEmpty());
  list->scrollToBottom();
  QVERIFY(!list->viewport()->rect().intersects(list->visualRect(list->model()->index(0, 0))));

  window.Click(2);
  QTRY_COMPARE_WITH_TIMEOUT(Marked(list), QStringList{"0: playing bold sign"}, 5000);
  QVERIFY(list->viewport()->rect().contains(list->visualRect(list->model()->index(0, 0))));
  QTRY_COMPARE_WITH_TIMEOUT(Marked(list), QStringList{"1: playing bold sign"}, 5000);
  const QIcon playing = qvariant_cast<QIcon>(list->model()->index(1, 0).data(Qt::DecorationRole));

  // Held by the media keys: the mark stays on its entry and says so; Play goes on.
  window.fixture().player().Pause();
  QTRY_COMPARE(Marked(list), QStringList{"1: paused bold sign"});
  const QIcon paused = qvariant_cast<QIcon>(list->model()->index(1, 0).data(Qt::DecorationRole));
  QVERIFY(paused.pixmap(11).toImage() != playing.pixmap(11).toImage());
  QCOMPARE(list->model()->index(1, 0).data().toString(), QString("abc_02"));
  QCOMPARE(window.fixture().Button(2)->toolTip(), QString("Go on from where the music was paused"));
  window.Click(2);
  QTRY_COMPARE(Marked(list), QStringList{"1: playing bold sign"});

  window.Click(2);  // Stop
  QCOMPARE(Marked(list), QStringList());
  window.Close();
}

QTEST_MAIN(PlaybackWindowTest)
#include "playback_window_test.moc"
