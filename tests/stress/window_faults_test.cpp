// Bad input and faults through the window, where the message box is what the user gets. Each
// row states the input, the box's text and what is left as it was (the play list, TotalBytes,
// files on disk, a window that still works). Ticks are run directly, one at a time, with the
// window's own timer stopped, so every row is deterministic.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "playlist/playlist_file.h"
#include "stress_support.h"
#include "support/identified_tracks.h"
#include "support/qt/modal_answers.h"
#include "support/qt/window_fixture.h"
#include "support/sound_server.h"
#include "window/error_display.h"

using namespace orvane;
using namespace orvane::test;

namespace {

namespace stdfs = std::filesystem;

constexpr std::uint64_t kLength01 = 8820 * 4;      // 0.4 s
constexpr std::uint64_t kLength02 = 6615 * 4 + 2;  // 0.3 s and half a frame
constexpr std::uint64_t kLength03 = 4410 * 4;      // 0.2 s
constexpr std::uint64_t kFormerTotal = kLength01 + kLength02;

const QStringList kStopped{"Play", "Clear list"};
const QStringList kPlaying{"Stop", "Stop && Clear list"};

// The window over a game folder with group abc (abc_01..abc_03, identified tracks) and enough
// empty groups that the scan does not warn; the user has added abc_01 and abc_02.
class Scene {
 public:
  Scene() : fixture_(Fillers()) {
    if (const char* driver = std::getenv("SDL_AUDIODRIVER")) driver_ = driver;
  }
  ~Scene() {
    if (!mountedDisk.empty()) std::system(("umount -l '" + mountedDisk + "'").c_str());
    // A row that changed the sound driver leaves the next one the driver it found.
    if (driver_.empty())
      unsetenv("SDL_AUDIODRIVER");
    else
      setenv("SDL_AUDIODRIVER", driver_.c_str(), 1);
  }

  static std::vector<FixtureEntry> Fillers() {
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < 20; ++i) entries.push_back(Folder("Music/z" + std::to_string(i)));
    return entries;
  }

  void Build() {
    WriteIdentifiedTrack(game().path(), "abc_01", {1, kLength01});
    WriteIdentifiedTrack(game().path(), "abc_02", {2, kLength02});
    WriteIdentifiedTrack(game().path(), "abc_03", {3, kLength03});
  }

  // Makes the window as the program does (the device first, when asked), with ticks left to
  // the test, and adds abc_01 and abc_02 by Enter.
  void Open(bool openDevice) {
    if (openDevice) fixture_.player().OpenDevice();
    fixture_.ShowWindow();
    fixture_.Control<QTimer>("Timer1")->stop();
    Add("abc/abc_01");
    Add("abc/abc_02");
    answers.Clear();
  }

  void Add(const QString& node) {
    fixture_.Select(node);
    QTest::keyClick(fixture_.Tree(), Qt::Key_Return);
  }
  void Click(int button) { QTest::mouseClick(fixture_.Button(button), Qt::LeftButton); }
  void Tick() {
    RunGuarded(&fixture_.form(), [this] { fixture_.form().Timer1Timer(); });
  }
  // Ticks every 2 ms until the list has played out (or a minute has passed).
  void TickUntilPlayedOut() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      Tick();
      if (fixture_.player().PlayedOut()) return;
      QTest::qWait(2);
    }
  }
  QStringList Captions() const { return {fixture_.Button(2)->text(), fixture_.Button(3)->text()}; }
  // The texts of the error boxes shown (the save dialog's own overwrite question is none).
  QStringList BoxTexts() const {
    QStringList texts;
    for (const SeenModal& box : ErrorBoxes()) texts << box.text;
    return texts;
  }
  std::vector<SeenModal> ErrorBoxes() const {
    std::vector<SeenModal> errors;
    for (const SeenModal& box : answers.boxes())
      if (box.icon == QMessageBox::Critical) errors.push_back(box);
    return errors;
  }
  const TempDir& game() const { return fixture_.game(); }
  std::string Track(const std::string& name) const {
    return game().At("Music/" + name.substr(0, 3) + "/" + name + ".raw");
  }
  WindowFixture& fixture() { return fixture_; }
  Player& player() { return fixture_.player(); }

  ModalAnswers answers;
  std::string file;        // the play-list file of the row
  std::string fileBefore;  // its bytes before the act
  std::string capture;     // the disk driver's output file
  std::string skipReason;
  std::string mountedDisk;  // a tmpfs of the row, unmounted at the end
  TempDir lists;            // where the rows keep their play-list files

 private:
  std::string driver_;
  WindowFixture fixture_;
};

struct WindowRow {
  const char* name;
  const char* input;
  QStringList boxes;  // the texts of the boxes the user sees, in order
  const char* intact;
  std::function<void(Scene&)> arrange;  // before the window is made
  std::function<void(Scene&)> act;
  std::function<void(Scene&)> check;  // QCOMPARE/QVERIFY of what is left intact
};

// What the user sees is the former list, its total, and a window that still adds.
void ListIsFormerAndWindowWorks(Scene& s) {
  QCOMPARE(s.fixture().ListedNames(), (QStringList{"abc_01", "abc_02"}));
  QCOMPARE(s.player().Total(), kFormerTotal);
  s.answers.Clear();
  s.Add("abc/abc_03");
  QCOMPARE(s.fixture().ListedNames(), (QStringList{"abc_01", "abc_02", "abc_03"}));
  QCOMPARE(s.player().Total(), kFormerTotal + kLength03);
  QVERIFY(s.answers.boxes().empty());
}

// Answers the open dialog with `path` and, once the dialog has closed with OK, runs `then`
// before the load reads the file: what another program might do in that moment.
FileDialogAction ChooseThen(const QString& path, std::function<void()> then) {
  return [path, then](QFileDialog& dialog) {
    QObject::connect(&dialog, &QDialog::accepted, &dialog, then, Qt::SingleShotConnection);
    ChooseFile(path)(dialog);
  };
}

void WriteListFile(Scene& s, const std::string& contents) {
  s.file = s.lists.WriteFile("list.txt", contents);
  s.fileBefore = contents;
}

std::vector<WindowRow> Rows() {
  std::vector<WindowRow> rows;
  rows.push_back({"ListVanishesAfterTheDialog",
                  "Load list: the file chosen in the dialog is deleted before it is read",
                  {"File not found."},
                  "the former list and total; the window still adds",
                  [](Scene& s) { WriteListFile(s, "abc_03\r\n"); },
                  [](Scene& s) {
                    s.answers.AnswerFileDialog(ChooseThen(QString::fromStdString(s.file),
                                                          [&s] { stdfs::remove(s.file); }));
                    s.Click(4);
                  },
                  ListIsFormerAndWindowWorks});
  rows.push_back(
      {"ListBecomesAFifoAfterTheDialog",
       "Load list: the file chosen in the dialog is replaced by a FIFO before it is read",
       {"Not a regular file."},
       "answered at once; the former list and total; the window still adds",
       [](Scene& s) { WriteListFile(s, "abc_03\r\n"); },
       [](Scene& s) {
         s.answers.AnswerFileDialog(ChooseThen(QString::fromStdString(s.file), [&s] {
           stdfs::remove(s.file);
           mkfifo(s.file.c_str(), 0644);
         }));
         s.Click(4);
       },
       ListIsFormerAndWindowWorks});
  rows.push_back(
      {"FifoTrackByDoubleClick",
       "Double-click abc_06, a FIFO named abc_06.raw",
       {"Not a regular file."},
       "answered at once; abc_06 listed, total unchanged",
       [](Scene& s) {
         stdfs::create_directories(stdfs::path(s.Track("abc_06")).parent_path());
         mkfifo(s.Track("abc_06").c_str(), 0644);
       },
       [](Scene& s) {
         s.fixture().Select("abc/abc_06");
         QTreeView* tree = s.fixture().Tree();
         const QRect place = tree->visualRect(s.fixture().Node("abc/abc_06"));
         QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
       },
       [](Scene& s) {
         QCOMPARE(s.fixture().ListedNames(), (QStringList{"abc_01", "abc_02", "abc_06"}));
         QCOMPARE(s.player().Total(), kFormerTotal);
       }});
  rows.push_back(
      {"TrackDeletedBetweenAddAndPlay",
       "Add abc_03 too; delete abc_02; Play and tick to the end",
       {"abc_02 could not be played and was skipped: File not found."},
       "one box; the list and total as added; abc_01 then abc_03 heard with no gap; still "
       "playing",
       [](Scene& s) { s.capture = s.lists.At("device.raw"); },
       [](Scene& s) {
         UseDiskAudio(s.capture, 5);
         s.Add("abc/abc_03");
         stdfs::remove(s.Track("abc_02"));
         s.Click(2);
         s.TickUntilPlayedOut();
       },
       [](Scene& s) {
         QCOMPARE(s.fixture().ListedNames(), (QStringList{"abc_01", "abc_02", "abc_03"}));
         QCOMPARE(s.player().Total(), kFormerTotal + kLength03);
         QCOMPARE(s.Captions(), kPlaying);
         s.fixture().form().close();  // closes the device: the capture is complete
         const StreamCheck check =
             CheckIdentifiedStream(ReadBinaryFile(s.capture), {{1, kLength01}, {3, kLength03}});
         QVERIFY2(check.ok, check.failure.c_str());
       }});
  rows.push_back({"SaveOntoFullDisk",
                  "Save list over a list file on a full 64 KiB disk",
                  {"Disk full."},
                  "the former file whole, no temporary file; the list and total",
                  [](Scene& s) {
                    if (geteuid() != 0) {
                      s.skipReason = "mounting a small tmpfs to fill needs root";
                      return;
                    }
                    const std::string disk = s.lists.MakeFolder("disk");
                    if (std::system(("mount -t tmpfs -o size=64k tmpfs '" + disk + "'").c_str()) !=
                        0) {
                      s.skipReason = "cannot mount a tmpfs here";
                      return;
                    }
                    s.mountedDisk = disk;
                    s.file = disk + "/list.txt";
                    s.fileBefore = "abc_03\r\n";
                    s.lists.WriteFile("disk/list.txt", s.fileBefore);
                    std::system(("cat /dev/zero > '" + disk + "/filler' 2>/dev/null").c_str());
                  },
                  [](Scene& s) {
                    s.answers.AnswerFileDialog(ChooseFile(QString::fromStdString(s.file)));
                    s.answers.AnswerBox(QMessageBox::Yes);  // replace the existing file
                    s.Click(5);
                  },
                  [](Scene& s) {
                    const std::string disk = stdfs::path(s.file).parent_path().string();
                    const std::string after = ReadBinaryFile(s.file);
                    const std::vector<std::string> entries = EntriesOf(disk);
                    QCOMPARE(after, s.fileBefore);
                    QCOMPARE(entries.size(), std::size_t{2});  // list.txt and the filler
                  }});
  rows.push_back(
      {"NoSoundDevice",
       "SDL_AUDIODRIVER names a driver that does not exist; Play; then Add, Save, Load, Clear",
       {},  // checked below: the text starts as the program's own and names SDL's reason
       "stays stopped (captions Play, Clear list); the elapsed time reads 0:00:00; Add, Save, "
       "Load and Clear work",
       [](Scene&) { setenv("SDL_AUDIODRIVER", "orvane_no_such_driver", 1); },
       [](Scene& s) { s.Click(2); },
       [](Scene& s) {
         const QStringList texts = s.BoxTexts();
         QCOMPARE(texts.size(), 1);
         QVERIFY2(
             texts[0].startsWith("No sound device could be opened, so nothing can be "
                                 "played.\n\norvane_no_such_driver (set in SDL_AUDIODRIVER): "),
             qPrintable(texts[0]));
         QVERIFY2(texts[0].size() > 70, qPrintable(texts[0]));  // SDL's reason follows
         QCOMPARE(s.answers.boxes()[0].icon, QMessageBox::Critical);
         QCOMPARE(s.Captions(), kStopped);
         QCOMPARE(s.player().State(), Transport::kStopped);
         s.Tick();
         QVERIFY(
             s.fixture().form().windowTitle().startsWith("Orvane soundtrack player: 0:00:00 ("));
         // The rest of the window works.
         s.answers.Clear();
         s.Add("abc/abc_03");
         QCOMPARE(s.fixture().ListedNames(), (QStringList{"abc_01", "abc_02", "abc_03"}));
         const QString saved = QString::fromStdString(s.lists.At("saved.txt"));
         s.answers.AnswerFileDialog(ChooseFile(saved));
         s.Click(5);
         QCOMPARE(ReadBinaryFile(saved.toStdString()),
                  std::string("abc_01\r\nabc_02\r\nabc_03\r\n"));
         s.Click(3);
         QVERIFY(s.fixture().ListedNames().isEmpty());
         s.answers.AnswerFileDialog(ChooseFile(saved));
         s.Click(4);
         QCOMPARE(s.fixture().ListedNames(), (QStringList{"abc_01", "abc_02", "abc_03"}));
         QCOMPARE(s.player().Total(), kFormerTotal + kLength03);
         QVERIFY(s.answers.boxes().empty());
       }});
  return rows;
}

}  // namespace

class WindowFaults : public QObject {
  Q_OBJECT

 private slots:
  void rows_data();
  void rows();
  void soundServerGoesAway();
  void longLineList();
};

void WindowFaults::rows_data() {
  QTest::addColumn<int>("index");
  const std::vector<WindowRow> table = Rows();
  for (std::size_t i = 0; i < table.size(); ++i)
    QTest::newRow(table[i].name) << static_cast<int>(i);
}

void WindowFaults::rows() {
  QFETCH(int, index);
  const WindowRow row = Rows()[static_cast<std::size_t>(index)];
  std::printf("input:   %s\nboxes:   %s\nintact:  %s\n", row.input,
              row.boxes.isEmpty() ? "(see the row's check)"
                                  : qPrintable("\"" + row.boxes.join("\", \"") + "\""),
              row.intact);
  Scene scene;
  scene.Build();
  row.arrange(scene);
  if (!scene.skipReason.empty()) QSKIP(scene.skipReason.c_str());
  // Rows that play set up their device in `act`; the rest open none, as without sound.
  scene.Open(false);
  row.act(scene);
  if (!row.boxes.isEmpty()) {
    QCOMPARE(scene.BoxTexts(), row.boxes);
    for (const SeenModal& box : scene.ErrorBoxes()) {
      QCOMPARE(box.icon, QMessageBox::Critical);
      QCOMPARE(box.title, ApplicationTitle());
    }
  }
  row.check(scene);
}

// The sound server is killed while the list plays: ticks go on and return, the window keeps
// working, Stop stops, and Play either plays again on a server that is back or says clearly
// that there is no sound device; it never claims to play into nothing.
void WindowFaults::soundServerGoesAway() {
  std::printf(
      "input:   the private PulseAudio server is killed while the list plays\n"
      "boxes:   none while playing; Play with no server: the sound device box\n"
      "intact:  the window works; Stop stops; Play on a new server plays again\n");
  if (const std::string missing = SoundServer::Missing(SoundServerKind::kPulseAudio);
      !missing.empty())
    QSKIP(missing.c_str());
  SoundServer server(SoundServerKind::kPulseAudio);
  std::string why;
  if (!server.Start(why)) QSKIP(why.c_str());
  // Named as many gamers name it: the player still takes its own stream to that server.
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);

  Scene scene;
  scene.Build();
  for (int i = 4; i <= 9; ++i)
    WriteIdentifiedTrack(scene.game().path(), "abc_0" + std::to_string(i), {i, 22050 * 4});
  if (const std::optional<Failure> failure = scene.player().OpenDevice())
    QSKIP(qPrintable("the private server could not be reached: " +
                     QString::fromStdString(failure->reason)));
  scene.Open(false);
  scene.Add("abc");  // the whole group: nine tracks, seven seconds
  scene.Click(2);
  QCOMPARE(scene.Captions(), kPlaying);
  // Music flows: the device has taken some of the list (a new stream may take a while).
  for (int i = 0; i < 500 && scene.player().Elapsed() < 22050 * 4; ++i) {
    scene.Tick();
    QTest::qWait(10);
  }
  QVERIFY2(scene.player().Elapsed() > 0, "nothing reached the server before the kill");

  // Ticks for a second of the clock the player times its retries by: on a busy machine fewer of
  // them, but never into the time after which the player gives up on its device and says so.
  server.Kill();
  const auto killed = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - killed < kDeviceRetryTime / 2) {
    scene.Tick();
    QTest::qWait(10);
  }
  QVERIFY2(scene.answers.boxes().empty(), "a box came up while the device was being retried");
  QVERIFY(scene.player().Playing());
  // The window still works: Add by Enter, the caption's clock (no tick more: one past the retry
  // time would rightly end playback with the lost-device box).
  const qsizetype before = scene.fixture().ListedNames().size();
  scene.Add("abc/abc_01");
  QCOMPARE(scene.fixture().ListedNames().size(), before + 1);
  QVERIFY(scene.fixture().form().windowTitle().startsWith("Orvane soundtrack player: "));

  scene.answers.Clear();
  scene.Click(2);  // Stop
  QCOMPARE(scene.Captions(), kStopped);
  QCOMPARE(scene.player().State(), Transport::kStopped);
  QVERIFY(scene.answers.boxes().empty());

  scene.Click(2);  // Play, with no server anywhere
  scene.Tick();
  const QStringList texts = scene.BoxTexts();
  QVERIFY2(texts.size() == 1 && texts[0].contains("sound device"),
           qPrintable("FAIL: with the sound server gone, Play reported nothing (boxes: [" +
                      texts.join(" | ") + "]) and the buttons read " +
                      scene.Captions().join(" / ") + ": it claims to play into nothing"));
  QCOMPARE(scene.Captions(), kStopped);

  // A server is back: Play plays on it.
  QVERIFY2(server.Start(why), why.c_str());
  scene.answers.Clear();
  scene.Click(2);
  QCOMPARE(scene.Captions(), kPlaying);
  bool reached = false;
  for (int i = 0; i < 300 && !reached; ++i) {
    scene.Tick();
    QTest::qWait(10);
    reached = server.PlayingStreams() > 0;
  }
  QVERIFY2(reached, "FAIL: Play after the server came back does not reach it");
  scene.Click(2);
  QCOMPARE(scene.Captions(), kStopped);
  unsetenv("SDL_AUDIODRIVER");
}

// A list whose one line is 64 MiB: the load ends in one short box naming the line's start, and
// the window answers again. A box that lays out 64 MiB of text never comes back, so a watchdog
// ends the run with a clear failure instead of leaving it to the test's time limit.
void WindowFaults::longLineList() {
  std::printf(
      "input:   Load list whose one line between abc_01 and abc_03 is 64 MiB long\n"
      "boxes:   one short box naming the line's start (\"aaaa...\")\n"
      "intact:  the 64 MiB name listed; total of abc_01 and abc_03; the window answers\n");
  Scene scene;
  scene.Build();
  WriteListFile(scene, "abc_01\r\n" + std::string(64u << 20, 'a') + "\r\nabc_03\r\n");
  scene.Open(false);
  std::atomic<bool> done{false};
  std::thread watchdog([&done] {
    for (int i = 0; i < 600 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (done) return;
    std::fprintf(stderr,
                 "FAIL: WindowFaults::longLineList: Load list of a 64 MiB line has not come back "
                 "in 60 s: the window hangs (a box showing the whole line?)\n");
    std::fflush(stderr);
    _exit(1);
  });
  scene.answers.AnswerFileDialog(ChooseFile(QString::fromStdString(scene.file)));
  scene.Click(4);
  QApplication::processEvents();
  done = true;
  watchdog.join();
  QCOMPARE(scene.player().List().size(), std::size_t{3});
  QCOMPARE(scene.player().Total(), kLength01 + kLength03);
  const QStringList texts = scene.BoxTexts();
  QCOMPARE(texts.size(), 1);
  QVERIFY(texts[0].startsWith("aaaaaaaa"));
  QVERIFY2(texts[0].size() <= 1024,
           qPrintable(QStringLiteral("FAIL: the box shows the whole name, %1 characters")
                          .arg(texts[0].size())));
}

QTEST_MAIN(WindowFaults)
#include "window_faults_test.moc"
