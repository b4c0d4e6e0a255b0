// The monkey: thousands of random user actions on the window (double-click and Enter on random
// nodes, Play/Stop, Clear, Save and Load with answered dialogs, Help, resizes, ticks, and files
// deleted or cut short behind the player's back), on SDL's disk driver. After every step it
// checks the play list and TotalBytes against a model of its own, the captions against
// Playing, the boxes shown against what the step should show, and the device output so far
// against the entries played (see PlayedStream). Ticks are run directly, with the window's
// timer stopped, so only the device's own pace is left to the clock.
//
// Seeded and reproducible: the seed is printed; ORVANE_MONKEY_SEED and ORVANE_MONKEY_STEPS
// change the seed and the number of steps, and ORVANE_MONKEY_SECONDS ends a long run after that
// many seconds (a run of 15 minutes: ORVANE_MONKEY_STEPS=100000000 ORVANE_MONKEY_SECONDS=900).

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "played_stream.h"
#include "playlist/playlist_file.h"
#include "support/identified_tracks.h"
#include "support/qt/modal_answers.h"
#include "support/qt/window_fixture.h"
#include "texts/failure_texts.h"
#include "window/error_display.h"

using namespace orvane;
using namespace orvane::test;

namespace {

namespace stdfs = std::filesystem;

constexpr unsigned kDefaultSeed = 20261222;
constexpr int kDefaultSteps = 5000;

unsigned long EnvNumber(const char* name, unsigned long fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : fallback;
}

// What the model knows of one name: the file's id and current size, or the code opening it
// fails with.
struct TrackFile {
  int id = 0;
  std::uint64_t bytes = 0;
  int failCode = 0;  // 0: opens
};

bool IsRegular(const std::string& group, const std::string& track) {
  if (track.size() != 6 || track[3] != '_' || track.size() < group.size()) return false;
  for (std::size_t i = 0; i < group.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(track[i])) !=
        std::tolower(static_cast<unsigned char>(group[i])))
      return false;
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Types `path` into the dialog's name field, as a user does: the field has the focus, so Qt's
// dialog lets go of the file it had selected in its list (the one remembered from the last
// use), and accepts. A dialog still open afterwards (the overwrite was refused) is cancelled.
FileDialogAction TypeName(const QString& path) {
  return [path](QFileDialog& dialog) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QApplication::setActiveWindow(&dialog);
    if (name != nullptr) {
      name->setFocus(Qt::OtherFocusReason);
      if (!name->hasFocus()) {
        if (auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView")))
          view->clearSelection();
      }
      name->setText(path);
    }
    QMetaObject::invokeMethod(&dialog, "accept");
    if (dialog.isVisible()) dialog.reject();
  };
}

QString BoxText(const std::string& message) {
  QString text = QString::fromStdString(WithFullStop(message));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

class Monkey {
 public:
  Monkey(unsigned seed, int steps, unsigned long seconds)
      : seed_(seed), steps_(steps), seconds_(seconds), random_(seed), fixture_() {}

  bool Run();

 private:
  void BuildLibrary();
  void WriteTrack(const std::string& name, int id, std::uint64_t bytes);
  void Act();
  void Check();
  void CheckOutput();
  bool Fail(const std::string& why);

  // Actions.
  void AddNode(int how);
  void PlayStop();
  void ClearList();
  void SaveList();
  void LoadList();
  void Tick();
  void Resize();
  void Help(bool byEnter);
  void Damage();
  void Wander();

  // The model's side of the actions.
  void ModelAdd(const std::string& name);
  void ExpectAdd(const QModelIndex& node);
  void ModelStop();
  std::optional<std::uint64_t> Opens(const std::string& name, int& code) const;
  void Expect(const std::string& message) { expectedBoxes_ << BoxText(message); }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::uint64_t Position() { return fixture_.player().Elapsed(); }
  void Log(const std::string& what);

  unsigned seed_;
  int steps_;
  unsigned long seconds_;  // 0: no time limit
  std::mt19937 random_;
  WindowFixture fixture_;
  ModalAnswers answers_;
  TempDir lists_;
  std::string capturePath_;
  std::ifstream capture_;
  PlayedStream stream_;

  std::map<std::string, TrackFile> files_;  // every name the player may be given
  std::vector<std::string> names_;          // the play list as it should be
  std::uint64_t total_ = 0;
  bool playing_ = false;
  std::map<std::string, std::string> saved_;  // play-list files and what they must hold
  QStringList expectedBoxes_;
  std::size_t boxesSeen_ = 0;
  std::size_t modalsSeen_ = 0;
  std::deque<std::string> log_;
  int step_ = 0;
  std::string failure_;
  int dialogsWandered_ = 0;
  qint64 longestHoldMs_ = 0;  // the longest a wandering dialog held the window
};

void Monkey::WriteTrack(const std::string& name, int id, std::uint64_t bytes) {
  WriteIdentifiedTrack(fixture_.game().path(), name, {id, bytes});
  files_[name] = {id, bytes, 0};
}

// Six groups: regular tracks of 0.05 to 0.75 s (odd lengths and an empty one among them),
// transition pieces, a FIFO, a folder named like a track, a track that breaks the naming rule,
// an empty group; abd_03 comes and goes and abd_04 is cut short while the monkey plays.
void Monkey::BuildLibrary() {
  const std::string game = fixture_.game().path();
  int id = 1;
  const std::uint64_t lengths[] = {1103 * 4 + 1, 4410 * 4,     9000 * 4 + 3, 2205 * 4, 0,
                                   16537 * 4,    6615 * 4 + 2, 3000 * 4};
  for (int i = 0; i < 8; ++i) WriteTrack("abc_0" + std::to_string(i + 1), id++, lengths[i]);
  WriteTrack("abc_01to02", id++, 2000 * 4);
  WriteTrack("ABC_09", id++, 5000 * 4 + 1);  // regular, in upper case, in the folder abc
  stdfs::rename(game + "/Music/ABC/ABC_09.raw", game + "/Music/abc/ABC_09.raw");
  stdfs::remove(game + "/Music/ABC");
  for (int i = 1; i <= 5; ++i) WriteTrack("abd_0" + std::to_string(i), id++, (1500 + 900 * i) * 4);
  WriteTrack("abd_x1", id++, 1200 * 4);
  WriteTrack("qqq_01", id++, 4000 * 4);
  // "q_1" is looked for in the folder "q_1", which does not exist.
  fixture_.game().WriteFile("Music/qqq/q_1.raw", IdentifiedTrackBytes(id++, 1000 * 4));
  files_["q_1"] = {0, 0, 3};
  WriteTrack("fif_03", id++, 2500 * 4);
  mkfifo((game + "/Music/fif/fif_01.raw").c_str(), 0644);
  files_["fif_01"] = {0, 0, file_code::kNotAFile};
  stdfs::create_directory(game + "/Music/fif/fif_02.raw");
  files_["fif_02"] = {0, 0, 5};
  stdfs::create_directory(game + "/Music/emp");
  // Names only a play-list file brings in.
  files_["abc_99"] = {0, 0, 2};
  files_["../abc_01"] = {0, 0, 3};
  files_["zzz_01"] = {0, 0, 3};
  saved_[lists_.WriteFile("odd.txt",
                          "abc_01\r\nabc_99\r\n../abc_01\r\n  zzz_01\t\r\nfif_01\r\n"
                          "fif_02\r\n\r\nabc_02\n")] =
      "abc_01\r\nabc_99\r\n../abc_01\r\n  zzz_01\t\r\nfif_01\r\nfif_02\r\n\r\nabc_02\n";
}

std::optional<std::uint64_t> Monkey::Opens(const std::string& name, int& code) const {
  const auto it = files_.find(name);
  code = it == files_.end() ? 2 : it->second.failCode;
  if (code != 0) return std::nullopt;
  return it->second.bytes;
}

void Monkey::Log(const std::string& what) {
  log_.push_back("step " + std::to_string(step_) + ": " + what);
  if (log_.size() > 40) log_.pop_front();
}

bool Monkey::Fail(const std::string& why) {
  if (failure_.empty()) failure_ = why;
  return false;
}

void Monkey::ModelAdd(const std::string& name) {
  names_.push_back(name);
  int code = 0;
  if (const auto bytes = Opens(name, code)) total_ += *bytes;
}

void Monkey::ModelStop() {
  if (!playing_) return;
  stream_.Stopped(Position());
  playing_ = false;
}

// What Add on `node` does to the play list: a track adds itself, and one that cannot be opened
// shows its error; a group its regular tracks, sorted ignoring case, every one of them listed,
// and one box names those that cannot be opened.
void Monkey::ExpectAdd(const QModelIndex& node) {
  const std::string text = WindowFixture::Text(node).toStdString();
  std::vector<std::string> added;
  if (node.parent().isValid()) {
    added.push_back(text);
  } else {
    const QAbstractItemModel* model = node.model();
    for (int t = 0; t < model->rowCount(node); ++t) {
      const std::string child = WindowFixture::Text(model->index(t, 0, node)).toStdString();
      if (IsRegular(text, child)) added.push_back(child);
    }
    std::sort(added.begin(), added.end(), [](const std::string& a, const std::string& b) {
      const std::string la = Lower(a), lb = Lower(b);
      return la != lb ? la < lb : a < b;
    });
  }
  std::vector<Failure> failures;
  for (const std::string& name : added) {
    ModelAdd(name);
    int code = 0;
    if (!Opens(name, code)) failures.push_back(FileFailure(name, code));
  }
  if (failures.empty()) return;
  if (node.parent().isValid())
    Expect(FileErrorText(failures.front().code));
  else
    Expect(ReportText(Report::kNotOpened, failures));
}

// Add on a random node: by double-click, by Enter in the tree or in the play list, or with no
// node selected.
void Monkey::AddNode(int how) {
  QTreeView* tree = fixture_.Tree();
  if (how == 3) {
    tree->clearSelection();
    Log("Enter with no node selected");
    QTest::keyClick(tree, Qt::Key_Return);
    return;
  }
  std::vector<QModelIndex> nodes;
  const QAbstractItemModel* model = tree->model();
  for (int g = 0; g < model->rowCount(); ++g) {
    const QModelIndex group = model->index(g, 0);
    nodes.push_back(group);
    for (int t = 0; t < model->rowCount(group); ++t) nodes.push_back(model->index(t, 0, group));
  }
  const QModelIndex node = nodes[static_cast<std::size_t>(Pick(static_cast<int>(nodes.size())))];
  const std::string text = WindowFixture::Text(node).toStdString();
  ExpectAdd(node);
  if (node.parent().isValid()) tree->setExpanded(node.parent(), true);
  tree->scrollTo(node);
  tree->setCurrentIndex(node);
  if (how == 0) {
    Log("double-click " + text);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                       tree->visualRect(node).center());
  } else if (how == 1) {
    Log("Enter in the tree on " + text);
    QTest::keyClick(tree, Qt::Key_Return);
  } else {
    Log("Enter in the play list, " + text + " selected in the tree");
    QTest::keyClick(fixture_.List(), Qt::Key_Return);
  }
}

void Monkey::PlayStop() {
  Log(playing_ ? "Stop" : "Play");
  if (playing_) {
    ModelStop();
  } else {
    stream_.StartSession();
    playing_ = true;
  }
  QTest::mouseClick(fixture_.Button(2), Qt::LeftButton);
}

void Monkey::ClearList() {
  Log("Clear list");
  ModelStop();
  names_.clear();
  total_ = 0;
  QTest::mouseClick(fixture_.Button(3), Qt::LeftButton);
}

void Monkey::SaveList() {
  static const char* kTargets[] = {"a.txt", "b.txt", "LIST.TXT", "no extension"};
  const int choice = Pick(5);
  if (choice == 4) {
    Log("Save list, cancelled");
    answers_.AnswerFileDialog(CancelDialog());
  } else {
    const std::string path = lists_.At(kTargets[choice]);
    bool replace = true;
    if (saved_.count(path) != 0) {
      replace = Pick(4) != 0;
      answers_.AnswerBox(replace ? QMessageBox::Yes : QMessageBox::No);
    }
    Log("Save list as " + path + (replace ? "" : ", not replacing it"));
    answers_.AnswerFileDialog(TypeName(QString::fromStdString(path)));
    if (replace) saved_[path] = FormatPlaylist(names_);
  }
  QTest::mouseClick(fixture_.Button(5), Qt::LeftButton);
}

void Monkey::LoadList() {
  ModelStop();  // before the dialog, even when it is cancelled
  std::vector<std::string> paths;
  for (const auto& [path, contents] : saved_) paths.push_back(path);
  const int choice = Pick(static_cast<int>(paths.size()) + 2);
  if (choice == static_cast<int>(paths.size())) {
    Log("Load list, cancelled");
    answers_.AnswerFileDialog(CancelDialog());
  } else if (choice == static_cast<int>(paths.size()) + 1) {
    const std::string path = lists_.At("missing.txt");
    Log("Load list of a file that does not exist");
    answers_.AnswerFileDialog(TypeName(QString::fromStdString(path)));
    Expect(FileErrorText(2));
  } else {
    const std::string& path = paths[static_cast<std::size_t>(choice)];
    Log("Load list of " + path);
    answers_.AnswerFileDialog(TypeName(QString::fromStdString(path)));
    names_.clear();
    total_ = 0;
    std::vector<Failure> failures;
    for (const std::string& name : ParsePlaylist(saved_[path])) {
      ModelAdd(name);
      int code = 0;
      if (!Opens(name, code)) failures.push_back(FileFailure(name, code));
    }
    if (!failures.empty()) Expect(ReportText(Report::kNotOpened, failures));
  }
  QTest::mouseClick(fixture_.Button(4), Qt::LeftButton);
}

// One tick, as the timer runs it. What it queued is read from NextTrack: each entry passed
// over either opened (and is queued, to be heard) or is reported skipped.
void Monkey::Tick() {
  const int before = fixture_.player().Feeder().NextTrack;
  RunGuarded(&fixture_.form(), [this] { fixture_.form().Timer1Timer(); });
  const std::uint64_t positionAfter = Position();
  const int after = fixture_.player().Feeder().NextTrack;
  if (!playing_) {
    Log("tick, stopped");
    if (after != before) Fail("a tick while stopped moved NextTrack");
    return;
  }
  if (after < before || after > static_cast<int>(names_.size())) {
    Fail("NextTrack went from " + std::to_string(before) + " to " + std::to_string(after));
    return;
  }
  std::vector<Failure> skipped;
  for (int k = before; k < after; ++k) {
    const std::string& name = names_[static_cast<std::size_t>(k)];
    int code = 0;
    if (const auto bytes = Opens(name, code))
      stream_.Queued(files_[name].id, *bytes / 4, positionAfter);
    else
      skipped.push_back(FileFailure(name, code));
  }
  if (!skipped.empty()) Expect(ReportText(Report::kSkipped, skipped));
  // The window tells of skipped entries from an event of its own, right after the tick.
  QApplication::processEvents();
  Log("tick: queued entries " + std::to_string(before) + " to " + std::to_string(after - 1));
}

void Monkey::Resize() {
  const int width = 200 + Pick(700);
  const int height = 150 + Pick(700);
  Log("resize to " + std::to_string(width) + " x " + std::to_string(height));
  const int fixedWidth = fixture_.form().width();
  fixture_.form().resize(width, height);
  QApplication::processEvents();
  if (fixture_.form().width() != fixedWidth) Fail("a resize changed the window's width");
  if (fixture_.Tree()->height() != fixture_.form().height() - 24 ||
      fixture_.List()->height() != fixture_.form().height() - 24)
    Fail("the tree and the list do not follow the window's height");
}

void Monkey::Help(bool byEnter) {
  Log(byEnter ? "Enter on the focused Help button" : "About");
  if (byEnter) {
    fixture_.Button(6)->setFocus();
    QTest::keyClick(fixture_.Button(6), Qt::Key_Return);
  } else {
    QTest::mouseClick(fixture_.Button(7), Qt::LeftButton);
  }
}

// Another program deletes or restores abd_03, or cuts abd_04 short or restores it.
void Monkey::Damage() {
  const std::string game = fixture_.game().path();
  if (Pick(2) == 0) {
    TrackFile& file = files_["abd_03"];
    const std::string path = game + "/Music/abd/abd_03.raw";
    if (file.failCode == 0) {
      Log("delete abd_03");
      stdfs::remove(path);
      file.failCode = 2;
    } else {
      Log("restore abd_03");
      fixture_.game().WriteFile("Music/abd/abd_03.raw", IdentifiedTrackBytes(file.id, file.bytes));
      file.failCode = 0;
    }
  } else {
    TrackFile& file = files_["abd_04"];
    const std::uint64_t full = (1500 + 900 * 4) * 4;
    file.bytes = file.bytes == full ? 4001 + 4 * static_cast<std::uint64_t>(Pick(1000)) : full;
    Log("cut abd_04 to " + std::to_string(file.bytes) + " bytes");
    fixture_.game().WriteFile("Music/abd/abd_04.raw", IdentifiedTrackBytes(file.id, file.bytes));
  }
}

// Load list's or Save list's dialog taken through the system's own folders (/proc, /sys, /dev):
// it lists them, selects and types names found there, and is cancelled. Nothing it does may
// hold the window for long: each look is timed, and so is every gap between the window's events
// while the dialog is open.
void Monkey::Wander() {
  static const char* kPlaces[] = {
      "/proc",          "/proc/self", "/proc/sys/kernel", "/proc/1",  "/sys", "/sys/kernel",
      "/sys/class/tty", "/dev",       "/dev/shm",         "/dev/pts", "/",    "/run"};
  constexpr qint64 kLongestHoldMs = 1000;
  const bool load = Pick(2) == 0;
  if (load) ModelStop();  // before the dialog, even when it is cancelled
  std::vector<std::pair<QString, int>> route;
  for (int hop = 1 + Pick(3); hop > 0; --hop)
    route.emplace_back(QString::fromLatin1(kPlaces[Pick(std::size(kPlaces))]), Pick(100000));
  std::string shown;
  for (const auto& [place, pick] : route) shown += " " + place.toStdString();
  Log(std::string(load ? "Load" : "Save") + " list's dialog through" + shown + ", cancelled");
  answers_.AnswerFileDialog([this, route](QFileDialog& dialog) {
    qint64 longest = 0;
    std::string longestAt;
    QElapsedTimer sinceLast;
    sinceLast.start();
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
      const qint64 gap = sinceLast.restart();
      if (gap > longest) {
        longest = gap;
        longestAt = "between events";
      }
    });
    beat.start(10);
    const auto timed = [&](const std::string& what, const auto& action) {
      QElapsedTimer took;
      took.start();
      action();
      if (took.elapsed() > longest) {
        longest = took.elapsed();
        longestAt = what;
      }
    };
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    for (const auto& [place, pick] : route) {
      timed("opening " + place.toStdString(), [&] { dialog.setDirectory(place); });
      QTest::qWait(30);  // the folder is listed meanwhile
      const QModelIndex root = model != nullptr ? model->index(place) : QModelIndex();
      const int rows = model != nullptr ? model->rowCount(root) : 0;
      if (rows == 0) continue;
      const QString entry = model->index(pick % rows, 0, root).data().toString();
      const QString path = QDir(place).filePath(entry);
      Log("  in the dialog: " + path.toStdString());
      timed("selecting " + path.toStdString(), [&] { dialog.selectFile(path); });
      if (name != nullptr) timed("typing " + path.toStdString(), [&] { name->setText(path); });
      QTest::qWait(10);
    }
    dialog.reject();
    ++dialogsWandered_;
    longestHoldMs_ = std::max(longestHoldMs_, longest);
    if (longest > kLongestHoldMs)
      Fail("a file dialog held the window for " + std::to_string(longest) + " ms, " + longestAt);
  });
  QTest::mouseClick(fixture_.Button(load ? 4 : 5), Qt::LeftButton);
}

void Monkey::Act() {
  const int roll = Pick(100);
  if (roll < 20) {
    AddNode(Pick(4));
  } else if (roll < 24) {
    PlayStop();
  } else if (roll < 26) {
    ClearList();
  } else if (roll < 30) {
    SaveList();
  } else if (roll < 32) {
    LoadList();
  } else if (roll < 72) {
    Tick();
  } else if (roll < 86) {
    const int ms = Pick(30);
    Log("wait " + std::to_string(ms) + " ms");
    QTest::qWait(ms);
  } else if (roll < 88) {
    Wander();
  } else if (roll < 92) {
    Resize();
  } else if (roll < 94) {
    Help(Pick(2) == 0);
  } else {
    Damage();
  }
}

void Monkey::Check() {
  // The play list, as shown and as held, and its total.
  QStringList expected;
  for (const std::string& name : names_) expected << QString::fromStdString(name);
  if (fixture_.ListedNames() != expected)
    Fail("the play list shows [" + fixture_.ListedNames().join(", ").toStdString() +
         "], expected [" + expected.join(", ").toStdString() + "]");
  if (fixture_.player().List() != names_) Fail("the play list held differs from the model");
  if (fixture_.player().Total() != total_)
    Fail("TotalBytes is " + std::to_string(fixture_.player().Total()) + ", expected " +
         std::to_string(total_));
  // The captions and Playing.
  const bool playing = fixture_.player().State() != Transport::kStopped;
  if (playing != playing_)
    Fail(playing ? "playing, expected stopped" : "stopped, expected playing");
  const QStringList captions{fixture_.Button(2)->text(), fixture_.Button(3)->text()};
  const QStringList wanted =
      playing ? QStringList{"Stop", "Stop && Clear list"} : QStringList{"Play", "Clear list"};
  if (captions != wanted)
    Fail("the buttons read " + captions.join(" / ").toStdString() + " while " +
         (playing ? "playing" : "stopped"));
  // The error boxes this step showed.
  QStringList shown;
  for (std::size_t i = modalsSeen_; i < answers_.seen().size(); ++i) {
    const SeenModal& modal = answers_.seen()[i];
    Log("  shown: " + (modal.isFileDialog ? "dialog " + modal.objectName.toStdString()
                                          : "box \"" + modal.text.toStdString() + "\""));
  }
  modalsSeen_ = answers_.seen().size();
  const std::vector<SeenModal> boxes = answers_.boxes();
  for (std::size_t i = boxesSeen_; i < boxes.size(); ++i)
    if (boxes[i].icon == QMessageBox::Critical) shown << boxes[i].text;
  boxesSeen_ = boxes.size();
  if (shown != expectedBoxes_)
    Fail("the step showed the error boxes [" + shown.join(" | ").toStdString() + "], expected [" +
         expectedBoxes_.join(" | ").toStdString() + "]");
  expectedBoxes_.clear();
  // Every play-list file holds what was last saved to it.
  for (const auto& [path, contents] : saved_)
    if (ReadBinaryFile(path) != contents) Fail("the play-list file " + path + " changed");
  CheckOutput();
}

// The device output so far.
void Monkey::CheckOutput() {
  if (!capture_.is_open() && stdfs::exists(capturePath_))
    capture_.open(capturePath_, std::ios::binary);
  if (capture_.is_open()) {
    capture_.clear();
    // Read in blocks: the device writes ten times faster than real time, and the check must
    // keep up with it in every build.
    std::string more;
    char block[1 << 16];
    while (capture_.read(block, sizeof block) || capture_.gcount() > 0)
      more.append(block, static_cast<std::size_t>(capture_.gcount()));
    if (!stream_.Consume(more)) Fail("device output: " + stream_.Failure());
  }
}

bool Monkey::Run() {
  std::printf("monkey: seed %u, %d steps (ORVANE_MONKEY_SEED, ORVANE_MONKEY_STEPS)\n", seed_,
              steps_);
  std::fflush(stdout);
  capturePath_ = lists_.At("device.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", capturePath_.c_str(), 1);
  // 2 ms per 23 ms device buffer: about ten times a sound card's pace, so that a play session
  // of a few dozen steps runs through several tracks, and short ones now and then play out
  // before the next tick (the device runs dry there, which the check allows).
  setenv("SDL_DISKAUDIODELAY", "2", 1);
  BuildLibrary();
  fixture_.MakeWindow();
  fixture_.Control<QTimer>("Timer1")->stop();
  fixture_.ShowWindow();
  if (!answers_.boxes().empty()) return Fail("the scan warned about a library of 25 nodes");

  // A step that does not come back within a minute is a hang.
  std::atomic<int> stepNow{0};
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    int last = -1;
    auto since = std::chrono::steady_clock::now();
    while (!finished) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (stepNow != last) {
        last = stepNow;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(60)) {
        std::fprintf(stderr, "FAIL: monkey seed %u hangs at step %d\n", seed_, last);
        _exit(1);
      }
    }
  });

  const auto endBy = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_);
  try {
    for (step_ = 0; step_ < steps_ && failure_.empty() &&
                    (seconds_ == 0 || std::chrono::steady_clock::now() < endBy);
         ++step_) {
      stepNow = step_;
      Act();
      Check();
    }
    // At the end, one list plays to its end: the output must hold every frame of it.
    if (failure_.empty()) {
      stepNow = step_;
      if (playing_) PlayStop();
      ClearList();
      fixture_.Select("abd");
      Log("the last list: abd, played to the end");
      ExpectAdd(fixture_.Node("abd"));
      QTest::keyClick(fixture_.Tree(), Qt::Key_Return);
      PlayStop();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < deadline && !fixture_.player().PlayedOut()) {
        Tick();
        QTest::qWait(5);
      }
      Check();
      QTest::qWait(200);
      ModelStop();              // closing stops playback, and the device with it
      fixture_.form().close();  // resets and closes the device: the capture is complete
      CheckOutput();
      if (failure_.empty() && !stream_.Finish()) Fail("device output: " + stream_.Failure());
    }
  } catch (const std::exception& e) {
    Fail(std::string("a check could not be made: ") + e.what());
  }
  finished = true;
  watchdog.join();

  std::printf(
      "monkey: %d steps, %zu play sessions, %llu output frames checked, %llu track boundaries "
      "heard; %d dialogs through /proc, /sys and /dev, the longest hold of the window %lld ms\n",
      step_, stream_.Sessions(), static_cast<unsigned long long>(stream_.FramesChecked()),
      static_cast<unsigned long long>(stream_.BoundariesHeard()), dialogsWandered_,
      static_cast<long long>(longestHoldMs_));
  if (failure_.empty()) return true;
  std::printf("FAIL: monkey seed %u, step %d: %s\nthe last actions:\n", seed_, step_ - 1,
              failure_.c_str());
  for (const std::string& line : log_) std::printf("  %s\n", line.c_str());
  std::printf("rerun with ORVANE_MONKEY_SEED=%u ORVANE_MONKEY_STEPS=%d\n", seed_, step_);
  return false;
}

}  // namespace

class MonkeyTest : public QObject {
  Q_OBJECT

 private slots:
  void randomUserActions() {
    const auto seed = static_cast<unsigned>(EnvNumber("ORVANE_MONKEY_SEED", kDefaultSeed));
    const auto steps = static_cast<int>(EnvNumber("ORVANE_MONKEY_STEPS", kDefaultSteps));
    Monkey monkey(seed, steps, EnvNumber("ORVANE_MONKEY_SECONDS", 0));
    QVERIFY(monkey.Run());
  }
};

QTEST_MAIN(MonkeyTest)
#include "monkey_test.moc"
