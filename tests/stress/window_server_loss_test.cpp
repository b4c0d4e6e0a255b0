// The sound server goes away while the window plays: the server-loss rows of the fault table,
// each run on every private sound server through each SDL driver that reaches it (see
// support/sound_server.h). The window runs as it does for a person, its own 100 ms timer
// ticking. The sink's monitor is recorded on each side of a loss, and every recording is checked
// frame by frame against the list, besides the captions, the clock and the boxes.

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "library/audio_format.h"
#include "platform/program_name.h"
#include "playback/time_display.h"
#include "support/identified_tracks.h"
#include "support/monitor_recorder.h"
#include "support/qt/modal_answers.h"
#include "support/qt/window_fixture.h"
#include "support/scoped_variable.h"
#include "support/sound_server.h"

using namespace orvane;
using namespace orvane::test;

namespace {

constexpr std::uint64_t kSecond = kBytesPerSecond;
const QStringList kStopped{"Play", "Clear list"};
const QStringList kPlaying{"Stop", "Stop && Clear list"};
const QString kLostBox = QStringLiteral(
    "The sound device was lost and could not be opened again, so playback has stopped: ");
constexpr int kEntries = 6;

// A check made in a helper ends the row when it failed.
#define STEP(call)                          \
  do {                                      \
    call;                                   \
    if (QTest::currentTestFailed()) return; \
  } while (false)

// abc_01..abc_06, of 1.0 to 1.1 s each (short enough for every frame to be numbered exactly),
// every other one ending in half a frame that must not be heard.
std::vector<IdentifiedTrack> Tracks() {
  std::vector<IdentifiedTrack> tracks;
  for (int id = 1; id <= kEntries; ++id)
    tracks.push_back({id, kSecond + static_cast<std::uint64_t>(id) * 1600 + (id % 2 ? 2 : 0)});
  return tracks;
}

std::uint64_t StreamFrames(const std::vector<IdentifiedTrack>& tracks) {
  std::uint64_t frames = 0;
  for (const IdentifiedTrack& t : tracks) frames += WholeFrames(t.byteLength);
  return frames;
}

std::string Name(int id) {
  return "abc_0" + std::to_string(id);
}

// The window over a game folder with group abc (the tracks above) and enough empty groups that
// the scan does not warn, its sound reaching a private server of the stack's kind only.
class LossScene {
 public:
  explicit LossScene(const SoundStack& stack)
      : server_(stack.server),
        driver_("SDL_AUDIODRIVER",
                stack.sdlDriver ? std::optional<std::string>(stack.sdlDriver) : std::nullopt),
        fixture_(Fillers()) {}

  static std::vector<FixtureEntry> Fillers() {
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < 20; ++i) entries.push_back(Folder("Music/z" + std::to_string(i)));
    return entries;
  }

  // Starts the server, shows the window (which opens the device) and adds group abc.
  bool Begin(std::string& why) {
    if (!server_.Start(why)) return false;
    for (const IdentifiedTrack& track : tracks)
      WriteIdentifiedTrack(fixture_.game().path(), Name(track.id), track);
    fixture_.ShowWindow();
    fixture_.Select("abc");
    QTest::keyClick(fixture_.Tree(), Qt::Key_Return);
    answers.Clear();
    return fixture_.ListedNames().size() == kEntries;
  }

  void Click(int button) { QTest::mouseClick(fixture_.Button(button), Qt::LeftButton); }
  QStringList Captions() const { return {fixture_.Button(2)->text(), fixture_.Button(3)->text()}; }
  QString Title() { return fixture_.form().windowTitle(); }
  QStringList BoxTexts() const {
    QStringList texts;
    for (const SeenModal& box : answers.boxes()) texts << box.text;
    return texts;
  }
  // Runs the window's event loop until `done`, for at most `limitMs`.
  bool WaitUntil(const std::function<bool()>& done, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += 10) {
      if (done()) return true;
      QTest::qWait(10);
    }
    return done();
  }

  // Records the sink's monitor into a new segment, from now until StopRecording or the server's
  // end.
  bool Record() {
    recorders_.push_back(std::make_unique<MonitorRecorder>(
        fixture_.game().At(std::to_string(segments_++) + ".raw")));
    return recorders_.back()->WaitUntilRecording(std::chrono::seconds(60));
  }
  void StopRecording() {
    for (auto& recorder : recorders_) recorder->Stop();
  }
  std::string Segment(int index) const {
    return ReadBinaryFile(fixture_.game().At(std::to_string(index) + ".raw"));
  }

  SoundServer& server() { return server_; }
  Player& player() { return fixture_.player(); }
  QTimer* Timer() const { return fixture_.Control<QTimer>("Timer1"); }
  void DeleteTrack(int id) {
    std::remove(fixture_.game().At("Music/abc/" + Name(id) + ".raw").c_str());
  }

  const std::vector<IdentifiedTrack> tracks = Tracks();
  ModalAnswers answers;

 private:
  SoundServer server_;
  ScopedVariable driver_;
  WindowFixture fixture_;
  std::vector<std::unique_ptr<MonitorRecorder>> recorders_;
  int segments_ = 0;
};

// Play, then run the window until the clock has passed `bytes`.
void PlayUntil(LossScene& s, std::uint64_t bytes) {
  s.Click(2);
  QCOMPARE(s.Captions(), kPlaying);
  QVERIFY2(s.WaitUntil([&] { return s.player().Elapsed() >= bytes; }, 60000),
           "the music did not get that far");
}

// The server is killed and started again at once. The window's ticks wait meanwhile, so that
// the new server's monitor is recorded before the player can reach it.
void KillAndRestart(LossScene& s) {
  s.Timer()->stop();
  s.server().Kill();
  s.StopRecording();
  std::string why;
  QVERIFY2(s.server().Start(why), why.c_str());
  QVERIFY2(s.Record(), "the new server's monitor could not be recorded");
  s.Timer()->start();
}

// Killed for good: the player retries, then stops with one box; the clock stood meanwhile.
void KillForGood(LossScene& s) {
  s.server().Kill();
}

// The segment before the loss is the list from its start, cut where the server died.
void HeardFromTheStartUntilTheLoss(LossScene& s, const std::vector<IdentifiedTrack>& heard) {
  const StreamCheck check = CheckIdentifiedStream(s.Segment(0), heard, StreamEnd::kMayStopEarly,
                                                  Underruns::kTolerateInsideTracks);
  QVERIFY2(check.ok, ("before the loss: " + check.failure).c_str());
  QVERIFY2(check.matchedFrames > 0, "nothing was heard before the loss");
  if (check.underruns > 0)
    std::printf("note: %llu underrun(s) of the server before the loss\n",
                static_cast<unsigned long long>(check.underruns));
}

// After the restart the sound came back within about a second, and the list went on from a
// little before where the sound stopped and was heard to its end, every frame in order; the
// window still plays and its clock shows the whole list.
void ResumedAndFinished(LossScene& s) {
  QVERIFY2(s.WaitUntil([&] { return s.player().PlayedOut(); }, 60000),
           "the list did not play out after the restart");
  // What the server still holds reaches the recording.
  const std::uint64_t frames = StreamFrames(s.tracks);
  s.WaitUntil([&] { return LastHeardStreamFrame(s.Segment(1), s.tracks) == frames; }, 10000);
  QTest::qWait(200);
  s.StopRecording();
  QCOMPARE(s.BoxTexts(), QStringList());
  QCOMPARE(s.Captions(), kPlaying);
  QCOMPARE(s.Title().toStdString(),
           FormatCaption(kProgramName, frames * kBytesPerFrame, s.player().Total()));

  STEP(HeardFromTheStartUntilTheLoss(s, s.tracks));
  const std::string after = s.Segment(1);
  // The sound is back within about a second of the new server's start (its recording starts
  // with it, and the window's ticks start after that).
  std::size_t silence = 0;
  while (silence + kBytesPerFrame <= after.size() &&
         after.compare(silence, kBytesPerFrame, std::string(kBytesPerFrame, '\0')) == 0)
    silence += kBytesPerFrame;
  const double back = silence * 1000.0 / kBytesPerSecond;
  std::printf("sound back %.0f ms into the new server's recording\n", back);
  QVERIFY2(back <= 1000, qPrintable(QString("the sound came back after %1 ms").arg(back)));
  const std::optional<std::uint64_t> stopped = LastHeardStreamFrame(s.Segment(0), s.tracks);
  const std::optional<std::uint64_t> resumed = FirstHeardStreamFrame(after, s.tracks);
  QVERIFY2(stopped && resumed, "music was not heard on both sides of the loss");
  const auto twice = static_cast<long long>(*stopped) - static_cast<long long>(*resumed);
  std::printf("resume: %lld frames heard twice (%.1f ms), at stream frame %llu of %llu\n", twice,
              twice * 1000.0 / kSampleRate, static_cast<unsigned long long>(*resumed),
              static_cast<unsigned long long>(frames));
  QVERIFY2(twice >= 0, "frames were lost at the resume point");
  QVERIFY2(twice <= kSampleRate, "went on from far before where the sound stopped");
  const StreamCheck check = CheckIdentifiedStream(after, s.tracks, StreamEnd::kComplete,
                                                  Underruns::kTolerateInsideTracks, *resumed);
  QVERIFY2(check.ok, ("after the resume: " + check.failure).c_str());
}

// Playback stopped with the lost-device box, told once, and never over another box.
void StoppedWithOneLostBox(LossScene& s, const QStringList& boxesBefore) {
  const qsizetype expected = boxesBefore.size() + 1;
  QVERIFY2(s.WaitUntil([&] { return s.answers.boxes().size() >= std::size_t(expected); }, 30000),
           "no box said that the sound device was lost");
  QTest::qWait(1000);  // nothing more follows
  const QStringList texts = s.BoxTexts();
  QCOMPARE(texts.size(), expected);
  QCOMPARE(texts.mid(0, boxesBefore.size()), boxesBefore);
  QVERIFY2(texts.back().startsWith(kLostBox) && texts.back().size() > kLostBox.size() + 5,
           qPrintable("the last box: " + texts.back()));
  for (const SeenModal& box : s.answers.boxes()) {
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.otherBoxesShown, 0);
  }
  QCOMPARE(s.Captions(), kStopped);
  QVERIFY(!s.player().Playing());
  QVERIFY2(s.Title().startsWith(QStringLiteral("Orvane soundtrack player: 0:00:00 (")),
           qPrintable(s.Title()));
  s.StopRecording();
}

// While the player retries, the clock stands: every tick shows the same elapsed time.
void ClockStandsWhileRetrying(LossScene& s) {
  QVERIFY2(s.WaitUntil([&] { return s.player().Recovering(); }, 5000), "the loss was not noticed");
  const std::uint64_t standing = s.player().Elapsed();
  while (s.player().Recovering()) {
    QCOMPARE(s.player().Elapsed(), standing);
    QTest::qWait(20);
  }
}

struct LossRow {
  const char* name;
  const char* input;
  const char* boxes;
  const char* intact;
  std::function<void(LossScene&)> run;  // acts, then checks
};

std::vector<LossRow> Rows() {
  return {
      {"KilledMidTrackAndRestarted",
       "the server is killed in the second track and started again at once", "none",
       "the sound goes on from a little before where it stopped; the list plays to its end in "
       "order; still playing; the clock ends at the list's length",
       [](LossScene& s) {
         QVERIFY(s.Record());
         STEP(PlayUntil(s, kSecond * 3 / 2));
         STEP(KillAndRestart(s));
         STEP(ResumedAndFinished(s));
       }},
      {"KilledForGood", "the server is killed in the second track and not started again",
       "one: the sound device was lost, with the system's reason",
       "stopped (Play, Clear list); the clock stood while retrying and then reads 0:00:00; what "
       "was heard is the list from its start",
       [](LossScene& s) {
         QVERIFY(s.Record());
         STEP(PlayUntil(s, kSecond * 3 / 2));
         KillForGood(s);
         STEP(ClockStandsWhileRetrying(s));
         STEP(StoppedWithOneLostBox(s, {}));
         STEP(HeardFromTheStartUntilTheLoss(s, s.tracks));
       }},
      {"KilledWhileAnEarlierBoxIsOpen",
       "abc_02 is deleted before Play; the server is killed for good while the box saying it "
       "was skipped is open",
       "the skipped track's box, then, once it has closed, the lost device's",
       "never a box over a box; stopped; the clock reads 0:00:00; what was heard is abc_01 and "
       "then abc_03",
       [](LossScene& s) {
         s.DeleteTrack(2);
         s.answers.AnswerBox(QMessageBox::Ok, 5000);  // longer than the music and the retries
         bool killed = false;
         QTimer watch;
         QObject::connect(&watch, &QTimer::timeout, [&] {
           // Once music has been heard for a while behind the box.
           if (!killed && QApplication::activeModalWidget() != nullptr &&
               s.player().Elapsed() >= kSecond / 2) {
             KillForGood(s);
             killed = true;
           }
         });
         watch.start(10);
         QVERIFY(s.Record());
         s.Click(2);
         STEP(StoppedWithOneLostBox(
             s, {"abc_02 could not be played and was skipped: File not found."}));
         QVERIFY(killed);
         std::vector<IdentifiedTrack> heard = s.tracks;
         heard.erase(heard.begin() + 1);
         STEP(HeardFromTheStartUntilTheLoss(s, heard));
       }},
      {"KilledDuringTheLastTrack",
       "the server is killed in the last track, after every entry has been queued, and started "
       "again at once",
       "none",
       "the last track goes on from a little before where it stopped and plays to its end; "
       "still playing",
       [](LossScene& s) {
         QVERIFY(s.Record());
         STEP(PlayUntil(s, (StreamFrames(s.tracks) - WholeFrames(s.tracks.back().byteLength) / 2) *
                               kBytesPerFrame));
         const std::optional<HeardTrack> heard = s.player().Heard();
         QVERIFY(heard.has_value());
         QCOMPARE(heard->entry, std::size_t{kEntries - 1});
         STEP(KillAndRestart(s));
         STEP(ResumedAndFinished(s));
       }},
  };
}

}  // namespace

class WindowServerLoss : public QObject {
  Q_OBJECT

 private slots:
  void rows_data();
  void rows();
};

void WindowServerLoss::rows_data() {
  QTest::addColumn<int>("stack");
  QTest::addColumn<int>("row");
  const std::vector<LossRow> table = Rows();
  for (std::size_t k = 0; k < std::size(kSoundStacks); ++k)
    for (std::size_t r = 0; r < table.size(); ++r)
      QTest::addRow("%s.%s", kSoundStacks[k].name, table[r].name)
          << static_cast<int>(k) << static_cast<int>(r);
}

void WindowServerLoss::rows() {
  QFETCH(int, stack);
  QFETCH(int, row);
  const SoundStack& on = kSoundStacks[stack];
  const LossRow entry = Rows()[static_cast<std::size_t>(row)];
  std::printf("server:  %s (SDL_AUDIODRIVER %s)\ninput:   %s\nboxes:   %s\nintact:  %s\n",
              std::string(NameOf(on.server)).c_str(), on.sdlDriver ? on.sdlDriver : "unset",
              entry.input, entry.boxes, entry.intact);
  if (const std::string missing = SoundServer::Missing(on.server); !missing.empty())
    QSKIP(missing.c_str());
  LossScene scene(on);
  std::string why;
  QVERIFY2(scene.Begin(why), why.c_str());
  entry.run(scene);
}

QTEST_MAIN(WindowServerLoss)
#include "window_server_loss_test.moc"
