// The play list through the window: Add from the tree, Clear, and Load and Save driven through
// the real file dialogs, with the error boxes each case shows.

#include <sys/resource.h>

#include <filesystem>
#include <iterator>
#include <set>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include "support/qt/modal_answers.h"
#include "support/qt/window_fixture.h"
#include "window/error_display.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Takes the entries by value, so a row can extend a literal list, and appends empty groups named
// z0, z1 and so on. Callers choose the number so that groups and tracks together reach 20 nodes or
// more: the round-trip test has 1 group, 3 tracks and 16 fillers. If you remove a track from such
// a library, add a filler for it.
std::vector<FixtureEntry> WithFillerGroups(std::vector<FixtureEntry> entries, int groups) {
  for (int i = 0; i < groups; ++i) entries.push_back(Folder("Music/z" + std::to_string(i)));
  return entries;
}

// A failed QCOMPARE returns from this helper only, not from the test that called it. The failure
// is recorded all the same, but the caller's later lines still run.
void VerifyErrorBox(const SeenModal& box) {
  QCOMPARE(box.title, ApplicationTitle());
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// Collects the texts in the order in which the boxes came up. File dialogs are not among them;
// tests that count dialogs as well use seen().
QStringList BoxTexts(const ModalAnswers& answers) {
  QStringList texts;
  for (const SeenModal& box : answers.boxes()) texts << box.text;
  return texts;
}

// The file names a file dialog lists (folders left out), once its folder has been read.
QStringList ListedFiles(QFileDialog& dialog, int atLeast) {
  // The name is that of the list inside Qt's own dialog. A platform's native dialog has no such
  // child, so this helper works only on the non-native one.
  auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  QStringList names;
  // The dialog's file system model is filled from another thread, so the rows turn up some time
  // after the dialog does. This looks up to 200 times with 10 ms between, about two seconds. When
  // too few names have come by then, it returns what it has and leaves the failing to the caller's
  // comparison.
  for (int wait = 0; wait < 200; ++wait) {
    // Each round starts afresh and asks for the root index again, because the rows and the folder
    // shown may have changed while the event loop ran. Without the clearing, names found in an
    // earlier round would be counted twice.
    names.clear();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
      const QModelIndex index = view->model()->index(row, 0, root);
      const QString name = index.data().toString();
      // The row holds a bare name, so it is joined to the dialog's current folder before asking
      // whether it is a folder; on its own it would be looked up in the test's working directory.
      if (!QFileInfo(dialog.directory().filePath(name)).isDir()) names << name;
    }
    if (names.size() >= atLeast) break;
    // Waiting with qWait rather than a plain sleep keeps events running, and the model needs them
    // to take in what its thread has read.
    QTest::qWait(10);
  }
  // This sort goes by character code, so upper case comes before lower case: LIST.TXT, mylist,
  // notes.txt. Expected lists have to be written in that order.
  names.sort();
  return names;
}

}  // namespace

// Each test builds its own library and window and works the real controls: button 2 is Play or
// Stop, 3 clears, 4 loads and 5 saves. Selecting a tree node and pressing Return adds it. A click
// that opens a dialog returns only when the dialog has closed, so its answer must be queued before
// the click. Qt Test runs a function once for each row that its _data partner makes.
class PlaylistWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void addFromTree_data();
  void addFromTree();
  void totalInCaption();
  void clearList();
  void modelsKeepQtsRules();
  void saveUsesTypedNameAsIs();
  void saveCancelled();
  void saveAsksBeforeOverwriting();
  void saveFailureIsShown();
  void saveRefusesANameWithALineBreak();
  void dialogWithoutDescriptorsKeepsList_data();
  void dialogWithoutDescriptorsKeepsList();
  void saveLoadRoundTrip();
  void loadCancelledKeepsList();
  void loadStopsPlaybackBeforeItsDialog();
  void loadMissingFileKeepsList();
  void loadGoesOnPastMissingTracks();
  void loadPutsBackAListWhoseSaveWasCutShort();
  void longLoadShowsProgressAndTheWindowGoesOn_data();
  void longLoadShowsProgressAndTheWindowGoesOn();
  void veryLongNameIsShownCutShort();
  void dialogsRememberFileAndFilter();
  void cancelledUseIsForgotten();
  void nothingStaysOnScreenAfterADialog();
  void filterMatchesIgnoringCase();
  void switchingFilterKeepsTypedName();
  void dialogsReadNoFileToShowIt_data();
  void dialogsReadNoFileToShowIt();
};

// ---- Add ----

void PlaylistWindowTest::addFromTree_data() {
  // Paths to remove are relative to the game folder, tree nodes to its Music folder. The expected
  // names are byte arrays because one of them is not valid text, the total is in bytes, and the
  // errors are the box texts in the order they should appear.
  QTest::addColumn<std::vector<FixtureEntry>>("library");
  QTest::addColumn<QStringList>("removedAfterScan");
  QTest::addColumn<QStringList>("doubleClicked");
  QTest::addColumn<QByteArrayList>("listed");
  QTest::addColumn<quint64>("total");
  QTest::addColumn<QStringList>("errors");

  // Nearly every file has a size of its own, so a wrong total points to the track that was missed
  // or wrongly counted. The literal with 0xFF is split because a hexadecimal escape takes in all
  // digits after it, and the 1 would become part of it.
  const std::vector<FixtureEntry> abc =
      WithFillerGroups({File("Music/abc/abc_02.raw", std::string(10, 'b')),
                        File("Music/abc/ABC_01.raw", std::string(20, 'a')),
                        File("Music/abc/abc_01to02.raw", std::string(30, 't')),
                        File("Music/abc/abc_03.raw", std::string(40, 'c')),
                        File("Music/abc/xyz_01.raw", std::string(50, 'x')),
                        File("Music/abd/abd_01.raw", std::string(1, 'd')), Folder("Music/abcd"),
                        File("Music/abcd/abcd_1.raw", "1"), File("Music/abcd/abcd01.raw", "1"),
                        File("Music/abc/abc_\xff"
                             "1.raw",
                             std::string(7, 'u'))},
                       10);

  QTest::newRow("track") << abc << QStringList() << QStringList{"abc/abc_02"}
                         << QByteArrayList{"abc_02"} << quint64(10) << QStringList();
  // The total is 20 + 10 + 40 + 7 = 77. ABC_01 belongs to the group although its case differs,
  // while xyz_01 lies in the same folder and does not, nor does the transition with its 30 bytes.
  QTest::newRow("group: regular tracks in name order, transitions left out")
      << abc << QStringList() << QStringList{"abc"}
      << QByteArrayList{"ABC_01", "abc_02", "abc_03",
                        "abc_\xff"
                        "1"}
      << quint64(77) << QStringList();
  QTest::newRow("same track twice counts twice")
      << abc << QStringList() << QStringList{"abc/abc_03", "abc/abc_03"}
      << QByteArrayList{"abc_03", "abc_03"} << quint64(80) << QStringList();
  QTest::newRow("transition file on its own")
      << abc << QStringList() << QStringList{"abc/abc_01to02"} << QByteArrayList{"abc_01to02"}
      << quint64(30) << QStringList();
  // abcd_1 has just one character after the underscore and abcd01 has no underscore, so neither
  // counts as a regular track. Adding the group then lists nothing, and does so without a box.
  QTest::newRow("group without regular tracks") << abc << QStringList() << QStringList{"abcd"}
                                                << QByteArrayList{} << quint64(0) << QStringList();
  // The name is listed although its file is gone, but adds nothing to the total, so only the 10
  // bytes of abc_02 count. For a single track the box gives the bare reason, without the name that
  // a group's box has.
  QTest::newRow("file deleted after the scan")
      << abc << QStringList{"Music/abc/abc_03.raw"} << QStringList{"abc/abc_03", "abc/abc_02"}
      << QByteArrayList{"abc_03", "abc_02"} << quint64(10) << QStringList{"File not found."};
  // The file is there, in Music/abc, but a track's folder is worked out from its name, and there
  // is no group folder xyz. The entry stays with a size of 0, and the reason differs from that of
  // a deleted file.
  QTest::newRow("its group folder does not exist")
      << abc << QStringList() << QStringList{"abc/xyz_01"} << QByteArrayList{"xyz_01"} << quint64(0)
      << QStringList{"Invalid filename."};
  // Two of the four tracks are gone, so 77 - 10 - 40 = 27 bytes are left. Both failures share one
  // box, which names the first in list order and counts the rest; all four names stay listed.
  QTest::newRow("a group goes on past its tracks that cannot be opened, and names them")
      << abc << QStringList{"Music/abc/abc_02.raw", "Music/abc/abc_03.raw"} << QStringList{"abc"}
      << QByteArrayList{"ABC_01", "abc_02", "abc_03",
                        "abc_\xff"
                        "1"}
      << quint64(27)
      << QStringList{
             "abc_02 could not be opened: File not found. It stays in the list.\n\n"
             "1 more track could not be opened either."};
  // The two bytes C3 A4 are one letter in UTF-8. The files are given with 02 before 01, so the
  // expected order shows that the group is sorted, and 3 + 5 = 8 leaves out the transition's
  // single byte.
  QTest::newRow("group and tracks named in UTF-8, whatever the locale")
      << WithFillerGroups({File("Music/\xc3\xa4" "bc/\xc3\xa4" "bc_02.raw", std::string(5, 'b')),
                           File("Music/\xc3\xa4" "bc/\xc3\xa4" "bc_01.raw", std::string(3, 'a')),
                           File("Music/\xc3\xa4" "bc/\xc3\xa4" "bc_01to02.raw", "t")},
                          18)
      << QStringList() << QStringList{QString::fromUtf8("\xc3\xa4" "bc")}
      << QByteArrayList{"\xc3\xa4" "bc_01", "\xc3\xa4" "bc_02"} << quint64(8) << QStringList();
  // The byte 0xFF cannot occur in UTF-8, so the text shown in the tree may hold a substitute
  // character for it. The node is looked up by that same conversion, and the list must still hold
  // the original byte, or the file of 7 bytes would not be found.
  QTest::newRow("name not valid text is kept as bytes")
      << abc << QStringList() << QStringList{QString::fromLocal8Bit("abc/abc_\xff"
                                                                    "1")}
      << QByteArrayList{"abc_\xff"
                        "1"}
      << quint64(7) << QStringList();
}

// Runs one row: scan the library, delete files behind the window's back, add the nodes, then
// compare what the player holds, what the list shows, the total and the boxes.
void PlaylistWindowTest::addFromTree() {
  QFETCH(std::vector<FixtureEntry>, library);
  QFETCH(QStringList, removedAfterScan);
  QFETCH(QStringList, doubleClicked);
  QFETCH(QByteArrayList, listed);
  QFETCH(quint64, total);
  QFETCH(QStringList, errors);

  WindowFixture fixture(library);
  ModalAnswers answers;
  fixture.ShowWindow();
  // With no box at start-up, every text compared at the end comes from an Add.
  QVERIFY(answers.boxes().empty());
  // This has to come after ShowWindow: the rows are about files which the tree still offers but
  // which can no longer be opened.
  for (const QString& path : removedAfterScan)
    QVERIFY(QFile::remove(QString::fromStdString(fixture.game().At(path.toStdString()))));
  for (const QString& node : doubleClicked) {
    fixture.Select(node);
    QTest::keyClick(fixture.Tree(), Qt::Key_Return);  // Enter runs the same Add
  }

  // Names are compared as bytes first, since two different invalid names could turn into the same
  // text. The comparison of the shown names below applies the local 8-bit conversion to the
  // expected side too.
  QByteArrayList held;
  for (const TrackName& name : fixture.player().List()) held << QByteArray::fromStdString(name);
  QCOMPARE(held, listed);
  QStringList shown;
  for (const QByteArray& name : listed) shown << QString::fromLocal8Bit(name);
  QCOMPARE(fixture.ListedNames(), shown);
  QCOMPARE(quint64(fixture.player().Total()), total);
  QCOMPARE(BoxTexts(answers), errors);
  for (const SeenModal& box : answers.boxes()) VerifyErrorBox(box);
}

// Checks the caption's total at two edges: a length just short of a full second, and one beyond 32
// bits. No ModalAnswers is set up, so a box of any kind would fail the test at once.
void PlaylistWindowTest::totalInCaption() {
  WindowFixture fixture(
      WithFillerGroups({File("Music/abc/abc_01.raw", std::string(176400, 'a')),
                        File("Music/abc/abc_02.raw", std::string(88199, 'b')),
                        File("Music/big/big_01.raw"), File("Music/big/big_02.raw")},
                       15));
  // 5 GiB in all, as sparse files: beyond what 32 bits count, the total still shows whole.
  std::filesystem::resize_file(fixture.game().At("Music/big/big_01.raw"), 3ull << 30);
  // The shifts are made on unsigned 64-bit values; 2 << 30 as a plain int would not fit.
  std::filesystem::resize_file(fixture.game().At("Music/big/big_02.raw"), 2ull << 30);
  TForm1& form = fixture.ShowWindow();
  fixture.Select("abc");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  // One second is 22050 frames of 4 bytes, so 88200 bytes. The two tracks hold 176400 + 88199 =
  // 264599 bytes, one short of three seconds, and the caption must round down to 2. It is polled
  // because it may change a moment after the key is handled.
  QTRY_COMPARE(form.windowTitle(), QString("Orvane soundtrack player: 0:00:00 (0:00:02)"));
  QTest::mouseClick(fixture.Button(3), Qt::LeftButton);
  QTRY_COMPARE(form.windowTitle(), QString("Orvane soundtrack player: 0:00:00 (0:00:00)"));
  fixture.Select("big");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  // 5 GiB is 5368709120 bytes, and divided by 88200 that gives 60869 whole seconds, or 16:54:29.
  // Had the sum wrapped at 32 bits, 1 GiB would be left and the caption would read 3:22:53.
  QTRY_COMPARE(form.windowTitle(), QString("Orvane soundtrack player: 0:00:00 (16:54:29)"));
}

// Clears an empty list and then a full one of 19 tracks with 100 bytes each, and afterwards fills
// it again to see that the view still lays out its rows properly.
void PlaylistWindowTest::clearList() {
  WindowFixture fixture(OneGroup(19, 100));
  ModalAnswers answers;
  fixture.ShowWindow();
  QTest::mouseClick(fixture.Button(3), Qt::LeftButton);  // on an empty list
  QVERIFY(fixture.ListedNames().isEmpty());
  QCOMPARE(fixture.player().Total(), 0u);

  fixture.Select("abc");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  QCOMPARE(fixture.ListedNames().size(), 19);
  QCOMPARE(fixture.player().Total(), 1900u);
  QTest::mouseClick(fixture.Button(3), Qt::LeftButton);
  QVERIFY(fixture.ListedNames().isEmpty());
  // The view and the player's own list are checked separately, since either could be emptied
  // without the other.
  QVERIFY(fixture.player().List().empty());
  QCOMPARE(fixture.player().Total(), 0u);
  QCOMPARE(fixture.Button(3)->text(), QString("Clear list"));
  QVERIFY(answers.boxes().empty());

  // The list control, made to let go of its rows' layout, is the same list as before: one
  // column of rows of one height, top to bottom, each shown where the view says it is.
  QListView* view = fixture.List();
  QCOMPARE(view->viewMode(), QListView::ListMode);
  QCOMPARE(view->flow(), QListView::TopToBottom);
  QVERIFY(!view->isWrapping());
  QVERIFY(view->uniformItemSizes());
  QCOMPARE(view->movement(), QListView::Static);
  fixture.Select("abc");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  QCOMPARE(fixture.ListedNames().size(), 19);
  // Lets the view lay out the new rows before their rectangles are asked for.
  QApplication::processEvents();
  const QRect first = view->visualRect(view->model()->index(0, 0));
  const QRect second = view->visualRect(view->model()->index(1, 0));
  // QRect's bottom() is the last pixel row inside it, not the one below: a first row from 0 with a
  // height of 13 ends at 12, and the next starts at 13. The + 1 thus means no gap and no overlap.
  QCOMPARE(second.top(), first.bottom() + 1);
  QCOMPARE(second.left(), first.left());
  QCOMPARE(first.height(), 13);
}

// Both item models under Qt's own model checker, through everything that changes them: the
// tree as it is browsed, the list as it grows, empties and is replaced. A broken rule fails the
// test where it happens.
void PlaylistWindowTest::modelsKeepQtsRules() {
  WindowFixture fixture(OneGroup(19, 100));
  ModalAnswers answers;
  fixture.ShowWindow();
  // The checkers listen to the models' signals from here on and report a breach as a test failure.
  // They are declared after the fixture so that they are destroyed before the models they watch.
  const QAbstractItemModelTester tree(fixture.Tree()->model(),
                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
  const QAbstractItemModelTester list(fixture.List()->model(),
                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
  // Expanding everything makes the view ask for the children of every group, so the checker sees
  // the whole tree rather than its top level.
  fixture.Tree()->expandAll();
  fixture.Select("abc/abc_03");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  fixture.Select("abc");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  QCOMPARE(fixture.ListedNames().size(), 20);
  QTest::mouseClick(fixture.Button(3), Qt::LeftButton);
  QVERIFY(fixture.ListedNames().isEmpty());
  const std::string path = fixture.game().WriteFile("lists/two.txt", "abc_01\r\nabc_02\r\n");
  answers.AnswerFileDialog(ChooseFile(QString::fromStdString(path)));
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);
  QCOMPARE(fixture.ListedNames(), QStringList({"abc_01", "abc_02"}));
  // One dialog uses up one queued answer, so the second load needs its own.
  answers.AnswerFileDialog(ChooseFile(QString::fromStdString(path)));
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);  // the same list again, replaced
  QCOMPARE(fixture.ListedNames(), QStringList({"abc_01", "abc_02"}));
  QVERIFY(answers.boxes().empty());
}

// ---- Save and Load ----

void PlaylistWindowTest::saveUsesTypedNameAsIs() {
  WindowFixture fixture(OneGroup(19));
  ModalAnswers answers;
  fixture.ShowWindow();
  fixture.Select("abc/abc_01");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  fixture.Select("abc/abc_02");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  const std::string folder = fixture.game().MakeFolder("lists");
  // The name has no extension although the dialog starts at its text filter. The checks below
  // expect exactly this name, with nothing added to it.
  answers.AnswerFileDialog(ChooseFile(QString::fromStdString(folder + "/mylist")));
  QTest::mouseClick(fixture.Button(5), Qt::LeftButton);

  QCOMPARE(answers.seen().size(), std::size_t(1));
  QCOMPARE(answers.seen()[0].objectName, QString("SaveDialog1"));
  // Each entry ends in CR LF, the last one included.
  QCOMPARE(ReadBinaryFile(folder + "/mylist"), std::string("abc_01\r\nabc_02\r\n"));
  // Listing the folder, rather than asking for mylist alone, would also show a second file such as
  // mylist.txt.
  QCOMPARE(QDir(QString::fromStdString(folder)).entryList(QDir::Files), QStringList{"mylist"});
  QCOMPARE(fixture.ListedNames(), QStringList({"abc_01", "abc_02"}));
}

void PlaylistWindowTest::saveCancelled() {
  WindowFixture fixture(OneGroup(19));
  ModalAnswers answers;
  fixture.ShowWindow();
  const std::string folder = fixture.game().MakeFolder("lists");
  // The dialog starts in the folder that is checked afterwards, so a list saved in spite of the
  // cancel would turn up there. The play list is empty, and Save opens its dialog all the same.
  fixture.form().SaveDialog1().StartIn(QString::fromStdString(folder));
  answers.AnswerFileDialog(CancelDialog());
  QTest::mouseClick(fixture.Button(5), Qt::LeftButton);
  QCOMPARE(answers.seen().size(), std::size_t(1));
  QVERIFY(QDir(QString::fromStdString(folder)).entryList(QDir::Files).isEmpty());
}

// Saves twice over the same file, first refusing to replace it and then agreeing. Both times the
// file's contents show whether the answer was obeyed.
void PlaylistWindowTest::saveAsksBeforeOverwriting() {
  WindowFixture fixture(OneGroup(19));
  ModalAnswers answers;
  fixture.ShowWindow();
  fixture.Select("abc/abc_03");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  const std::string target = fixture.game().WriteFile("lists/old.txt", "former\r\n");

  // Two answers are needed for one click: the file dialog takes the first and the question about
  // the existing file takes the second.
  answers.AnswerFileDialog(ChooseFile(QString::fromStdString(target)));
  answers.AnswerBox(QMessageBox::No);
  QTest::mouseClick(fixture.Button(5), Qt::LeftButton);
  std::vector<SeenModal> boxes = answers.boxes();
  QCOMPARE(boxes.size(), std::size_t(1));
  QVERIFY(boxes[0].text.contains("old.txt"));
  QVERIFY(boxes[0].buttons.testFlag(QMessageBox::Yes) &&
          boxes[0].buttons.testFlag(QMessageBox::No));
  QCOMPARE(ReadBinaryFile(target), std::string("former\r\n"));

  // Clearing drops the boxes recorded so far, so the count below is again 1 for the second save
  // alone.
  answers.Clear();
  answers.AnswerFileDialog(ChooseFile(QString::fromStdString(target)));
  answers.AnswerBox(QMessageBox::Yes);
  QTest::mouseClick(fixture.Button(5), Qt::LeftButton);
  QCOMPARE(answers.boxes().size(), std::size_t(1));
  QCOMPARE(ReadBinaryFile(target), std::string("abc_03\r\n"));
}

void PlaylistWindowTest::saveFailureIsShown() {
  WindowFixture fixture(OneGroup(19));
  ModalAnswers answers;
  fixture.ShowWindow();
  fixture.Select("abc/abc_03");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  const std::string folder = fixture.game().MakeFolder("lists");
  // The folder "gone" is never made. Save has to report that rather than create it, which the
  // check for an empty folder below confirms.
  answers.AnswerFileDialog(ChooseFile(QString::fromStdString(folder + "/gone/list.txt")));
  QTest::mouseClick(fixture.Button(5), Qt::LeftButton);
  QCOMPARE(BoxTexts(answers), QStringList{"Folder not found."});
  VerifyErrorBox(answers.boxes()[0]);
  QVERIFY(QDir(QString::fromStdString(folder)).isEmpty());
  QCOMPARE(fixture.ListedNames(), QStringList{"abc_03"});
}

// A track named with a line feed would be saved as two lines and load back as two entries: the
// save is refused, the box names the entry, and the file stays as it was.
void PlaylistWindowTest::saveRefusesANameWithALineBreak() {
  WindowFixture fixture(OneGroup(19));
  ModalAnswers answers;
  fixture.ShowWindow();
  // The names go straight to the player, as the library made by OneGroup has no track with a line
  // feed in its name.
  fixture.player().AddNames({"abc_01", "abc_0\n2"});
  const std::string path = fixture.game().WriteFile("lists/kept.txt", "abc_03\r\n");
  // Boxes and file dialogs take their answers from separate queues, so it does not matter that
  // this one is queued before the dialog's. Only the question is answered here; the refusal that
  // follows is an unqueued box and gets Ok by default.
  answers.AnswerBox(QMessageBox::Yes);  // replace it
  answers.AnswerFileDialog(ChooseFile(QString::fromStdString(path)));
  QTest::mouseClick(fixture.Button(5), Qt::LeftButton);
  const QStringList texts = BoxTexts(answers);
  QCOMPARE(texts.size(), 2);  // whether to replace it, then the refusal
  // The line feed is shown as the return arrow, U+21B5, so the message itself stays on one line.
  // Entries are counted from 1: the second of the two names is entry 2. The literal is split so
  // that the digit 2 does not run into the escape before it.
  QCOMPARE(texts[1], QString::fromUtf8("The list was not saved: entry 2, abc_0\xe2\x86\xb5"
                                       "2, holds a line break, which a play-list file cannot "
                                       "keep. The file was left as it was."));
  VerifyErrorBox(answers.boxes()[1]);
  QCOMPARE(test::ReadBinaryFile(path), std::string("abc_03\r\n"));
  QCOMPARE(fixture.player().List(), (std::vector<TrackName>{"abc_01", "abc_0\n2"}));
}

// The soft limit on open files, lowered for a scope to leave only `free` numbers below it
// unused, and restored after.
class FewDescriptors {
 public:
  // The limit bounds descriptor numbers, not how many are open, so gaps between the numbers in use
  // count as free. The loop looks for the smallest limit with enough gaps below it. With 0, 1, 2
  // and 5 in use and 4 wanted free, it stops at 8: four of the eight numbers are taken, and 3, 4,
  // 6 and 7 remain.
  explicit FewDescriptors(int free) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    std::set<rlim_t> used;
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files))
      used.insert(name.toULong());
    rlimit lowered = saved_;
    for (lowered.rlim_cur = 0;; ++lowered.rlim_cur) {
      // lower_bound finds the first used number at or above the limit, so the distance counts
      // those strictly below it. That count cannot exceed the limit, so the unsigned subtraction
      // that follows does not wrap.
      const auto below =
          static_cast<rlim_t>(std::distance(used.begin(), used.lower_bound(lowered.rlim_cur)));
      if (lowered.rlim_cur - below >= static_cast<rlim_t>(free)) break;
    }
    // Only the soft limit is changed. The hard limit keeps its old value, which is what lets the
    // destructor raise the soft one again without special rights. Descriptors already open stay
    // usable even when their numbers lie above the new limit.
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~FewDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
  // A copy would restore the limit when it went out of scope, while the original was still meant
  // to hold it down.
  FewDescriptors(const FewDescriptors&) = delete;
  FewDescriptors& operator=(const FewDescriptors&) = delete;

 private:
  rlimit saved_{};
};

void PlaylistWindowTest::dialogWithoutDescriptorsKeepsList_data() {
  QTest::addColumn<int>("button");
  QTest::newRow("Load list") << 4;
  QTest::newRow("Save list") << 5;
}

// With too few descriptors left for a file dialog (GLib would end the program inside it), the
// action says so in the program's own words and the unsaved list stays.
void PlaylistWindowTest::dialogWithoutDescriptorsKeepsList() {
  QFETCH(int, button);
  WindowFixture fixture(OneGroup(19, 5));
  ModalAnswers answers;
  fixture.ShowWindow();
  fixture.Select("abc/abc_03");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  {
    // The limit is low for the click alone. It is back before the checks run and before the second
    // dialog is opened, which needs more descriptors than this leaves.
    const FewDescriptors few(4);
    QTest::mouseClick(fixture.Button(button), Qt::LeftButton);
  }
  QCOMPARE(BoxTexts(answers), QStringList{"Too many open files."});
  VerifyErrorBox(answers.boxes()[0]);
  QCOMPARE(answers.seen().size(), std::size_t(1));  // the box, and no dialog
  QCOMPARE(fixture.ListedNames(), QStringList{"abc_03"});
  QCOMPARE(fixture.player().Total(), 5u);
  // With the limit back, the dialog opens as ever.
  answers.AnswerFileDialog(CancelDialog());
  // The same button must work again afterwards. seen() goes on from the first click: index 0 is
  // the error box, index 1 this dialog.
  QTest::mouseClick(fixture.Button(button), Qt::LeftButton);
  QCOMPARE(answers.seen().size(), std::size_t(2));
  QVERIFY(answers.seen()[1].isFileDialog);
}

// Saves a list with a repeated track, clears it and loads it back. Order, duplicates and total
// must all survive the trip.
void PlaylistWindowTest::saveLoadRoundTrip() {
  std::vector<FixtureEntry> entries{File("Music/abc/abc_02.raw", std::string(300, 'b')),
                                    File("Music/abc/abc_01.raw", std::string(101, 'a')),
                                    File("Music/abc/abc_03.raw", std::string(7, 'c'))};
  WindowFixture fixture(WithFillerGroups(entries, 16));
  ModalAnswers answers;
  fixture.ShowWindow();
  fixture.Select("abc");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  fixture.Select("abc/abc_02");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  const QStringList before = fixture.ListedNames();
  const std::uint64_t total = fixture.player().Total();
  // The group gives 101 + 300 + 7 = 408 bytes, and abc_02 added once more makes 708. A load that
  // dropped the duplicate would come to 408.
  QCOMPARE(total, std::uint64_t(708));

  const QString path = QString::fromStdString(fixture.game().MakeFolder("lists") + "/round.txt");
  answers.AnswerFileDialog(ChooseFile(path));
  QTest::mouseClick(fixture.Button(5), Qt::LeftButton);
  // The list is emptied in between, so a load that did nothing could not pass.
  QTest::mouseClick(fixture.Button(3), Qt::LeftButton);
  QVERIFY(fixture.ListedNames().isEmpty());
  answers.AnswerFileDialog(ChooseFile(path));
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);

  QCOMPARE(fixture.ListedNames(), before);
  QCOMPARE(fixture.StateNames(), before);
  QCOMPARE(fixture.player().Total(), total);
  QVERIFY(answers.boxes().empty());
  // Loading replaces the list; it does not append to it.
  answers.AnswerFileDialog(ChooseFile(path));
  // Loading on top of the full list must give 708 again; appending would give eight entries and
  // 1416 bytes.
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);
  QCOMPARE(fixture.ListedNames(), before);
  QCOMPARE(fixture.player().Total(), total);
}

void PlaylistWindowTest::loadCancelledKeepsList() {
  WindowFixture fixture(OneGroup(19, 5));
  ModalAnswers answers;
  fixture.ShowWindow();
  fixture.Select("abc/abc_04");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  answers.AnswerFileDialog(CancelDialog());
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);
  QCOMPARE(answers.seen().size(), std::size_t(1));
  QCOMPARE(answers.seen()[0].objectName, QString("OpenDialog1"));
  QCOMPARE(fixture.ListedNames(), QStringList{"abc_04"});
  QCOMPARE(fixture.player().Total(), 5u);
}

void PlaylistWindowTest::loadStopsPlaybackBeforeItsDialog() {
  // Each track has 88200 bytes, one second of sound, so there is something to interrupt when Load
  // is clicked.
  WindowFixture fixture(OneGroup(19, 88200));
  ModalAnswers answers;
  // OpenDevice returns a failure or nothing, so the negation means that the device opened. It is
  // opened before the window is shown, as at start-up.
  QVERIFY(!fixture.player().OpenDevice());
  fixture.ShowWindow();
  fixture.Select("abc/abc_04");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  QTest::mouseClick(fixture.Button(2), Qt::LeftButton);
  QCOMPARE(fixture.Button(2)->text(), QString("Stop"));
  QCOMPARE(fixture.Button(3)->text(), QString("Stop && Clear list"));
  // NextTrack becomes 1 once the feeder has taken up the only entry. Waiting for that makes sure
  // playback is really under way when Load is clicked, and not merely switched on.
  QTRY_COMPARE(fixture.player().Feeder().NextTrack, 1);

  // Starts as true so that the test also fails if the dialog never opens and the handler below
  // never runs.
  bool playingWhileOpen = true;
  QString captionsWhileOpen;
  // The handler runs while the dialog is open and looks at the window behind it. It stores what it
  // finds for the checks after the click, because a failed check inside would only leave the
  // handler. It must close the dialog itself, or the click would not return.
  answers.AnswerFileDialog([&](QFileDialog& dialog) {
    playingWhileOpen = fixture.player().State() != Transport::kStopped;
    captionsWhileOpen = fixture.Button(2)->text() + "|" + fixture.Button(3)->text();
    dialog.reject();
  });
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);
  QVERIFY(!playingWhileOpen);
  QCOMPARE(captionsWhileOpen, QString("Play|Clear list"));
  // Cancelling the dialog does not take playback up again: the player stays stopped at 0, with its
  // list and total unchanged.
  QCOMPARE(fixture.player().State(), Transport::kStopped);
  QCOMPARE(fixture.player().Elapsed(), 0u);
  QCOMPARE(fixture.ListedNames(), QStringList{"abc_04"});
  QCOMPARE(fixture.player().Total(), 88200u);
  QVERIFY(answers.boxes().empty());
}

void PlaylistWindowTest::loadMissingFileKeepsList() {
  WindowFixture fixture(OneGroup(19, 5));
  ModalAnswers answers;
  fixture.ShowWindow();
  fixture.Select("abc/abc_04");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  // The open dialog takes a name that does not exist; the load then reports it.
  answers.AnswerFileDialog(
      ChooseFile(QString::fromStdString(fixture.game().MakeFolder("lists") + "/nosuch.txt")));
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);
  // The error box is the load's own answer to the missing file, and the list is replaced only by a
  // file that could be read.
  QCOMPARE(BoxTexts(answers), QStringList{"File not found."});
  VerifyErrorBox(answers.boxes()[0]);
  QCOMPARE(fixture.ListedNames(), QStringList{"abc_04"});
  QCOMPARE(fixture.player().Total(), 5u);
}

void PlaylistWindowTest::longLoadShowsProgressAndTheWindowGoesOn_data() {
  QTest::addColumn<bool>("cancel");
  QTest::newRow("read whole") << false;
  QTest::newRow("cancelled") << true;
}

// A list of 250,000 names (30 MB, tracks that do not exist) takes seconds to read: the window
// shows a progress box meanwhile and goes on ticking, and the list is not touched until the
// one read is whole; Cancel leaves it as it was.
void PlaylistWindowTest::longLoadShowsProgressAndTheWindowGoesOn() {
  QFETCH(bool, cancel);
  constexpr int kNames = 250000;
  WindowFixture fixture(OneGroup(19, 5));
  ModalAnswers answers;
  fixture.ShowWindow();
  fixture.Select("abc/abc_01");
  QTest::keyClick(fixture.Tree(), Qt::Key_Return);
  std::string contents;
  for (int i = 0; i < kNames; ++i)
    contents += "abc_" + std::to_string(1000000 + i) + std::string(104, 'x') + "\r\n";
  const std::string path = fixture.game().WriteFile("lists/long.txt", contents);

  // Filled in by the tick handler and checked after the click, since a failed check inside the
  // handler would return from the handler alone.
  int ticksWithBox = 0;
  bool listTouched = false;
  QTimer* timer = fixture.Control<QTimer>("Timer1");
  // The handler hangs on the window's own timer, so it runs during the load only if the load lets
  // events through. That is how the test sees that the window is not frozen.
  QObject::connect(timer, &QTimer::timeout, [&] {
    for (QProgressDialog* box : fixture.form().findChildren<QProgressDialog*>()) {
      // A progress dialog can exist before it is shown, so hidden ones are passed over and only
      // ticks with a visible box count.
      if (!box->isVisible()) continue;
      ++ticksWithBox;
      // Until the load is complete both the player and the view must still have the single abc_01.
      // A list filled bit by bit would show another size here.
      if (fixture.player().List().size() != 1 || fixture.List()->model()->rowCount() != 1)
        listTouched = true;
      if (cancel) box->cancel();
    }
  });
  answers.AnswerFileDialog(ChooseFile(QString::fromStdString(path)));
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);

  QVERIFY2(ticksWithBox > 0, "no progress box while the window ticked");
  QVERIFY2(!listTouched, "the list changed before the one read was whole");
  if (cancel) {
    QCOMPARE(fixture.ListedNames(), QStringList{"abc_01"});
    QCOMPARE(fixture.player().Total(), 5u);
    QVERIFY(BoxTexts(answers).isEmpty());
  } else {
    QCOMPARE(fixture.player().List().size(), std::size_t(kNames));
    QCOMPARE(fixture.ListedNames().size(), kNames);
    // None of the loaded tracks exists, so the total is 0, and the 5 bytes of the former list are
    // gone as well. The 250,000 failures are told in a single box.
    QCOMPARE(fixture.player().Total(), 0u);
    QCOMPARE(BoxTexts(answers).size(), 1);
  }
  // Every override cursor set during the load must have been taken back, whether the load ran to
  // its end or was cancelled.
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

void PlaylistWindowTest::loadGoesOnPastMissingTracks() {
  WindowFixture fixture(OneGroup(19, 5));
  ModalAnswers answers;
  fixture.ShowWindow();
  // The text mixes what the reader has to cope with: blanks and a tab around a name, which are
  // stripped, an empty line, which is skipped, a line feed without a carriage return, and a last
  // line with no ending at all, which still counts.
  const std::string path = fixture.game().WriteFile(
      "lists/gaps.txt", "abc_01\r\n  abc_77\t\r\n\r\nabc_02\nzzz_01\r\nabc_03");
  answers.AnswerFileDialog(ChooseFile(QString::fromStdString(path)));
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);
  QCOMPARE(fixture.ListedNames(), QStringList({"abc_01", "abc_77", "abc_02", "zzz_01", "abc_03"}));
  QCOMPARE(fixture.StateNames(), fixture.ListedNames());
  // Three of the five tracks exist with 5 bytes each. abc_77 and zzz_01 stay in the list and add
  // nothing; the box below names the first and counts the second.
  QCOMPARE(fixture.player().Total(), 15u);
  QCOMPARE(BoxTexts(answers),
           QStringList{"abc_77 could not be opened: File not found. It stays in the list.\n\n"
                       "1 more track could not be opened either."});
  VerifyErrorBox(answers.boxes()[0]);
}

// A save in place killed half way left the list half-written and a copy of its former contents
// beside it: Load list of that file gives the former list back, whole, and the copy goes.
void PlaylistWindowTest::loadPutsBackAListWhoseSaveWasCutShort() {
  WindowFixture fixture(OneGroup(19, 5));
  ModalAnswers answers;
  fixture.ShowWindow();
  const std::string path = fixture.game().WriteFile("lists/list.txt", "abc_01\r\nab");
  // The copy lies beside the list, and its name is a dot, the list's file name, eight characters
  // between dots and the ending bak. The load has to find it by that pattern, as nothing else
  // points to it.
  const std::string copy =
      fixture.game().WriteFile("lists/.list.txt.a1B2c3D4.bak", "abc_01\r\nabc_02\r\nabc_03\r\n");
  QVERIFY(QFile::setPermissions(QString::fromStdString(copy),
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner));  // as ours are
  answers.AnswerFileDialog(ChooseFile(QString::fromStdString(path)));
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);
  QCOMPARE(fixture.ListedNames(), QStringList({"abc_01", "abc_02", "abc_03"}));
  // The file is put right too, not just the list in the window, and the copy is removed only along
  // with that. A second load would then read the whole list without needing the copy.
  QCOMPARE(test::ReadBinaryFile(path), std::string("abc_01\r\nabc_02\r\nabc_03\r\n"));
  QVERIFY(!QFile::exists(QString::fromStdString(copy)));
  QVERIFY(BoxTexts(answers).isEmpty());
}

void PlaylistWindowTest::veryLongNameIsShownCutShort() {
  WindowFixture fixture(OneGroup(19, 5));
  ModalAnswers answers;
  fixture.ShowWindow();
  // 1048576 characters, far more than the 255 bytes that a Linux file name can have, so opening
  // the track must fail while the tracks around it load.
  const std::string longName(1u << 20, 'a');
  const std::string path =
      fixture.game().WriteFile("lists/long.txt", "abc_01\r\n" + longName + "\r\nabc_03\r\n");
  answers.AnswerFileDialog(ChooseFile(QString::fromStdString(path)));
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);

  // Kept whole, shown cut short: in the list and in the one box.
  QCOMPARE(fixture.player().List().size(), std::size_t(3));
  QCOMPARE(fixture.player().List()[1], longName);
  // The two short names are real tracks of 5 bytes each; the long one adds nothing.
  QCOMPARE(fixture.player().Total(), 10u);
  // Two limits apply: the list shows the first 256 characters and the box only 64, each followed
  // by three dots. The player's copy, compared above, is not shortened.
  QCOMPARE(fixture.ListedNames(), QStringList({"abc_01", QString(256, 'a') + "...", "abc_03"}));
  QCOMPARE(BoxTexts(answers),
           QStringList{QString(64, 'a') + "... could not be opened: Invalid filename. It stays in "
                                          "the list."});
}

void PlaylistWindowTest::dialogsRememberFileAndFilter() {
  WindowFixture fixture(OneGroup(19));
  ModalAnswers answers;
  fixture.ShowWindow();
  const std::string folder = fixture.game().MakeFolder("lists");
  const QString saved = QString::fromStdString(folder + "/keep");
  QString firstFilter;
  // The filter is read before anything is chosen, so it is the one the dialog opened with.
  // ChooseFileWithFilter returns a handler of its own, which is called here on the same dialog to
  // finish it.
  answers.AnswerFileDialog([&](QFileDialog& dialog) {
    firstFilter = dialog.selectedNameFilter();
    ChooseFileWithFilter(saved, "All files(*.*)")(dialog);
  });
  QTest::mouseClick(fixture.Button(5), Qt::LeftButton);
  QCOMPARE(firstFilter, QString("Text files (*.TXT)"));
  QVERIFY(QFile::exists(saved));

  QString againFilter, againFile, openFilter;
  // The second Save only looks at what the dialog offers and then cancels, so there is no question
  // about replacing the file.
  answers.AnswerFileDialog([&](QFileDialog& dialog) {
    againFilter = dialog.selectedNameFilter();
    againFile = dialog.selectedFiles().value(0);
    dialog.reject();
  });
  QTest::mouseClick(fixture.Button(5), Qt::LeftButton);
  QCOMPARE(againFilter, QString("All files(*.*)"));
  QCOMPARE(againFile, saved);

  // The open dialog keeps its own memory: still at its first filter.
  answers.AnswerFileDialog([&](QFileDialog& dialog) {
    openFilter = dialog.selectedNameFilter();
    dialog.reject();
  });
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);
  QCOMPARE(openFilter, QString("Text files (*.TXT)"));
}

// Changes everything a dialog could remember, cancels, and opens it again: the folder, the name
// field and the filter must be as they were at the first opening.
void PlaylistWindowTest::cancelledUseIsForgotten() {
  WindowFixture fixture(OneGroup(19));
  ModalAnswers answers;
  fixture.ShowWindow();
  const QString start = QString::fromStdString(fixture.game().MakeFolder("lists"));
  const QString elsewhere = QString::fromStdString(fixture.game().MakeFolder("elsewhere"));
  fixture.form().OpenDialog1().StartIn(start);
  answers.AnswerFileDialog([&](QFileDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("zzz");
    dialog.setDirectory(elsewhere);
    const int all =
        dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->findText("All files(*.*)");
    dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->setCurrentIndex(all);
    dialog.reject();
  });
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);

  QString folder, typed, filter;
  answers.AnswerFileDialog([&](QFileDialog& dialog) {
    folder = dialog.directory().absolutePath();
    typed = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    filter = dialog.selectedNameFilter();
    dialog.reject();
  });
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);
  // The start folder is put through QDir as well, so that both sides are written in the same form.
  QCOMPARE(folder, QDir(start).absolutePath());
  QCOMPARE(typed, QString());
  QCOMPARE(filter, QString("Text files (*.TXT)"));
}

void PlaylistWindowTest::nothingStaysOnScreenAfterADialog() {
  WindowFixture fixture(OneGroup(19));
  ModalAnswers answers;
  fixture.ShowWindow();
  const std::string list = fixture.game().WriteFile("lists/mylist.txt", "abc_01\r\n");
  fixture.form().OpenDialog1().StartIn(QString::fromStdString(fixture.game().At("lists")));
  // The whole path typed into the name field, at a person's pace, then Enter.
  answers.AnswerFileDialog([&](QFileDialog& dialog) {
    // Typing key by key brings up the name field's completer, whose popup is a window of its own
    // and may outlast the dialog. Setting the text in one go would not put that to the test.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    name->setFocus();
    QTest::keyClicks(name, QString::fromStdString(list), Qt::NoModifier, 5);
    QTest::keyClick(name, Qt::Key_Return);
    // If Return did not accept the dialog, it is closed here so that the click below can return;
    // the check of the list then fails instead of the test hanging.
    if (dialog.isVisible()) dialog.reject();
  });
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);
  QCOMPARE(fixture.ListedNames(), QStringList{"abc_01"});
  // Let the dialog's file system model and completer finish whatever they had started.
  QTest::qWait(500);
  // Popups are top-level widgets too, so a completer list left open would be found here even
  // though it is no child of the window.
  for (QWidget* window : QApplication::topLevelWidgets())
    QVERIFY2(window == &fixture.form() || !window->isVisible(),
             qPrintable("left on the screen: " + QString(window->metaObject()->className()) + " " +
                        window->objectName()));
  // The dialog must have been deleted, not just hidden; otherwise one more would pile up under the
  // window with each use.
  QVERIFY(fixture.form().findChildren<QFileDialog*>().isEmpty());
  // The next click reaches the window.
  QTest::mouseClick(fixture.Button(3), Qt::LeftButton);
  // A leftover popup or modal window would have swallowed the click, and the entry would still be
  // there.
  QVERIFY(fixture.ListedNames().isEmpty());
}

void PlaylistWindowTest::filterMatchesIgnoringCase() {
  WindowFixture fixture(OneGroup(19));
  ModalAnswers answers;
  fixture.ShowWindow();
  for (const char* name : {"lists/LIST.TXT", "lists/notes.txt", "lists/mylist", "lists/other.doc"})
    fixture.game().WriteFile(name, "abc_01\r\n");
  fixture.game().MakeFolder("lists/sub");
  fixture.form().OpenDialog1().StartIn(QString::fromStdString(fixture.game().At("lists")));
  QStringList textFiles, allFiles;
  answers.AnswerFileDialog([&](QFileDialog& dialog) {
    // Two names are waited for under the text filter and four once all files are shown. The folder
    // "sub" is listed by the dialog under both, and ListedFiles leaves it out.
    textFiles = ListedFiles(dialog, 2);
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    const int all = types->findText("All files(*.*)");
    types->setCurrentIndex(all);
    // Qt emits the activated signals only when a user picks an item, not on setCurrentIndex, and
    // the dialog applies its filter in answer to them. Without these two lines the combo box would
    // read "All files" while the listing stayed filtered.
    emit types->activated(all);
    emit types->textActivated(types->itemText(all));
    allFiles = ListedFiles(dialog, 4);
    dialog.reject();
  });
  QTest::mouseClick(fixture.Button(4), Qt::LeftButton);
  // The filter's pattern is in capitals, yet it has to let notes.txt through on a file system that
  // tells case apart.
  QCOMPARE(textFiles, QStringList({"LIST.TXT", "notes.txt"}));
  QCOMPARE(allFiles, QStringList({"LIST.TXT", "mylist", "notes.txt", "other.doc"}));
}

void PlaylistWindowTest::switchingFilterKeepsTypedName() {
  WindowFixture fixture(OneGroup(19));
  ModalAnswers answers;
  fixture.ShowWindow();
  fixture.form().SaveDialog1().StartIn(QString::fromStdString(fixture.game().At("Music")));
  QStringList typed;
  answers.AnswerFileDialog([&](QFileDialog& dialog) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    name->setText("keep.txt");
    // The dialog opens at the text filter, so going to all files first makes both steps real
    // changes. The name is noted after each of them, as either could have altered or dropped the
    // extension.
    for (const char* filter : {"All files(*.*)", "Text files (*.TXT)"}) {
      const int index = types->findText(filter);
      types->setCurrentIndex(index);
      emit types->activated(index);
      emit types->textActivated(types->itemText(index));
      typed << name->text();
    }
    dialog.reject();
  });
  QTest::mouseClick(fixture.Button(5), Qt::LeftButton);
  QCOMPARE(typed, QStringList({"keep.txt", "keep.txt"}));
}

void PlaylistWindowTest::dialogsReadNoFileToShowIt_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("contents");
  // Each file's contents say a type its name does not: a dialog that read them would say it.
  QTest::newRow("load, listed") << 4 << "report" << QByteArray("%PDF-1.4\n%\xe2\xe3\n");
  QTest::newRow("save, listed") << 5 << "report" << QByteArray("%PDF-1.4\n%\xe2\xe3\n");
  QTest::newRow("load, a script") << 4 << "notes" << QByteArray("#!/bin/sh\necho\n");
}

// A file dialog tells a file's type from its name alone: reading a file to show it can wait for
// good (/proc/kmsg, a stalled network folder), on the window's own thread when the dialog looks
// up one path, as it does for a selected or typed name.
void PlaylistWindowTest::dialogsReadNoFileToShowIt() {
  QFETCH(int, button);
  QFETCH(QString, name);
  QFETCH(QByteArray, contents);
  WindowFixture fixture(OneGroup(19));
  ModalAnswers answers;
  fixture.ShowWindow();
  const QString path = QString::fromStdString(
      fixture.game().WriteFile("odd/" + name.toStdString(), contents.toStdString()));
  // Only the bare name is given and only the extension is matched, so this is the type the dialog
  // should show. It is worked out rather than written down because the wording depends on the
  // system's type database and language.
  const QString byName =
      QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment();
  const QString byContents = QMimeDatabase().mimeTypeForData(contents).comment();
  // If both ways gave the same type, the test could not tell whether the file had been read and
  // would pass for nothing.
  QVERIFY2(byName != byContents, "the fixture's contents must tell a type of their own");
  QString shown;
  answers.AnswerFileDialog([&](QFileDialog& dialog) {
    dialog.setDirectory(QFileInfo(path).absolutePath());
    dialog.selectFile(path);
    auto* model = dialog.findChild<QFileSystemModel*>();
    // The model may not know the file yet and gives an empty type until it does, so it is asked
    // for up to about two seconds.
    for (int wait = 0; wait < 200 && shown.isEmpty(); ++wait) {
      shown = model->type(model->index(path));
      if (shown.isEmpty()) QTest::qWait(10);
    }
    ListedFiles(dialog, 1);  // the listing's own look at the file, from the dialog's thread
    // Asked a second time because the listing, once it is in, could have replaced the first answer
    // with one taken from the contents.
    shown = model->type(model->index(path));
    dialog.reject();
  });
  QTest::mouseClick(fixture.Button(button), Qt::LeftButton);
  QCOMPARE(shown, byName);
}

// Makes the QApplication that the widgets need and runs the slots above. The moc file has to be
// included after it because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(PlaylistWindowTest)
#include "playlist_window_test.moc"
