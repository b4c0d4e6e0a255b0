// "Export list…" through the window: the play list's context menu (right click and the Menu
// key), the export dialog, the question about existing files, and the export running behind
// its progress dialog while the window and playback go on.

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/identified_tracks.h"
#include "support/qt/modal_answers.h"
#include "support/qt/window_fixture.h"
#include "window/export_dialog.h"
#include "window/list_export.h"

using namespace orvane;
using namespace orvane::test;

namespace {

namespace stdfs = std::filesystem;

// Runs `act` on the first visible window of type T, from inside that window's own event loop
// (a menu's or a dialog's), as a person would act on it.
template <typename T>
void WhenShown(std::function<void(T&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* shown = qobject_cast<T*>(window);
      if (shown == nullptr || !shown->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      act(*shown);
      return;
    }
  });
  timer->start();
}

QStringList ActionTexts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) texts << action->text();
  return texts;
}

// Picks "Export list…" in the menu as a person does: down to it, then Enter.
void PickExportList(QMenu& menu) {
  QTest::keyClick(&menu, Qt::Key_Down);
  QTest::keyClick(&menu, Qt::Key_Return);
}

void RightClick(QListView* list) {
  const QPoint at(20, 5);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &event);
}

struct Choice {
  QString folder;
  QString format = QStringLiteral("FLAC");
  bool oneFile = false;
  QString name = QString();
};

// Fills the export dialog when it opens and presses Export.
void FillDialog(const Choice& choice, QString* defaultFormat = nullptr) {
  WhenShown<ExportDialog>([choice, defaultFormat](ExportDialog& dialog) {
    auto* format = dialog.findChild<QComboBox*>(QStringLiteral("FormatBox"));
    if (defaultFormat) *defaultFormat = format->currentText();
    format->setCurrentText(choice.format);
    dialog.findChild<QLineEdit*>(QStringLiteral("FolderEdit"))->setText(choice.folder);
    dialog.findChild<QRadioButton*>(choice.oneFile ? "OneFileButton" : "PerEntryButton")
        ->setChecked(true);
    if (choice.oneFile)
      dialog.findChild<QLineEdit*>(QStringLiteral("NameEdit"))->setText(choice.name);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("ExportButton")),
                      Qt::LeftButton);
  });
}

ListExport* ExportOf(WindowFixture& fixture) {
  return fixture.form().findChild<ListExport*>();
}

std::vector<FixtureEntry> Tracks(int count, std::uint64_t bytes) {
  std::vector<FixtureEntry> entries;
  for (int i = 1; i <= count; ++i)
    entries.push_back(File("Music/abc/abc_0" + std::to_string(i) + ".raw",
                           IdentifiedTrackBytes(i, bytes + static_cast<std::uint64_t>(i))));
  for (int i = 0; i < 20; ++i) entries.push_back(Folder("Music/z" + std::to_string(i)));
  return entries;
}

// Starts exporting eight minutes of music as one Opus file, long enough to act on while it runs;
// the folder it writes to.
std::string StartLongExport(WindowFixture& fixture) {
  fixture.ShowWindow();
  std::vector<TrackName> names;
  for (int i = 1; i <= 8; ++i) names.push_back("abc_0" + std::to_string(i));
  fixture.player().AddNames(names);
  const std::string folder = fixture.game().At("exported");
  FillDialog({QString::fromStdString(folder), "Ogg Opus", true, "All"});
  WhenShown<QMenu>(PickExportList);
  RightClick(fixture.List());
  return folder;
}

}  // namespace

class ExportWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void rightClickAndMenuKeyOfferExportList();
  void shiftF10AndCtrlEReachTheExport();
  void dialogLabelsLeadToTheirFields();
  void exportsOneGaplessFileWhilePlaybackGoesOn();
  void existingFilesAreAskedAbout();
  void cancelLeavesNoPartialFile();
  void closingDuringAnExportAsksFirst();
};

void ExportWindowTest::rightClickAndMenuKeyOfferExportList() {
  WindowFixture fixture(Tracks(2, 400));
  ModalAnswers answers(UnqueuedModals::kFail);
  fixture.ShowWindow();
  const QRect listPlace = fixture.List()->geometry();

  QStringList offered;
  bool enabled = true;
  WhenShown<QMenu>([&](QMenu& menu) {
    offered = ActionTexts(menu);
    enabled = menu.actions().first()->isEnabled();
    menu.close();
  });
  RightClick(fixture.List());
  QCOMPARE(offered, QStringList{QString::fromUtf8("Export list\u2026")});
  QVERIFY(!enabled);  // nothing to export yet

  fixture.player().AddNames({"abc_01", "abc_02"});
  fixture.List()->setFocus();
  offered.clear();
  WhenShown<QMenu>([&](QMenu& menu) {
    offered = ActionTexts(menu);
    enabled = menu.actions().first()->isEnabled();
    menu.close();
  });
  QTest::keyClick(fixture.List(), Qt::Key_Menu);
  QTRY_COMPARE(offered, QStringList{QString::fromUtf8("Export list\u2026")});
  QVERIFY(enabled);
  // The window's controls stay where they were.
  QCOMPARE(fixture.List()->geometry(), listPlace);
  QCOMPARE(answers.seen().size(), std::size_t(0));
}

// Shift+F10 opens the play list's menu as the Menu key does; the menu shows the entry's key,
// Ctrl+E, which opens the export dialog from anywhere in the window.
void ExportWindowTest::shiftF10AndCtrlEReachTheExport() {
  WindowFixture fixture(Tracks(2, 400));
  ModalAnswers answers(UnqueuedModals::kFail);
  fixture.ShowWindow();
  fixture.player().AddNames({"abc_01", "abc_02"});
  bool dialogShown = false;
  WhenShown<ExportDialog>([&](ExportDialog& dialog) {
    dialogShown = true;
    dialog.reject();
  });
  fixture.Tree()->setFocus();
  QTest::keyClick(fixture.Tree(), Qt::Key_E, Qt::ControlModifier);
  QTRY_VERIFY(dialogShown);
  QVERIFY(!ExportOf(fixture)->Running());
  // Qt's offscreen platform gives the window no activation back once a dialog has closed.
  fixture.form().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&fixture.form()));

  fixture.List()->setFocus();
  QStringList offered;
  QString key, tip;
  WhenShown<QMenu>([&](QMenu& menu) {
    offered = ActionTexts(menu);
    key = menu.actions().first()->shortcut().toString();
    tip = menu.toolTipsVisible() ? menu.actions().first()->toolTip() : QString();
    menu.close();
  });
  QTest::keyClick(fixture.List(), Qt::Key_F10, Qt::ShiftModifier);
  QTRY_COMPARE(offered, QStringList{QString::fromUtf8("Export list\u2026")});
  QCOMPARE(key, QStringLiteral("Ctrl+E"));
  QCOMPARE(tip,
           QStringLiteral("Write the play list's tracks as FLAC, WAV or Ogg Opus files (Ctrl+E)"));

  // F10 alone is no way to the menu.
  QTest::keyClick(fixture.List(), Qt::Key_F10);
  QTest::qWait(100);
  for (QWidget* window : QApplication::topLevelWidgets())
    QVERIFY(qobject_cast<QMenu*>(window) == nullptr || !window->isVisible());

  QCOMPARE(answers.seen().size(), std::size_t(0));
}

void ExportWindowTest::dialogLabelsLeadToTheirFields() {
  WindowFixture fixture(Tracks(2, 400));
  fixture.ShowWindow();
  ExportChoice start;
  start.oneFile = true;  // the name's field is in use
  ExportDialog dialog(&fixture.form(), start);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  struct Case {
    QString label;
    Qt::Key key;
    QString field;
  };
  const Case cases[] = {{"&Format:", Qt::Key_F, "FormatBox"},
                        {"&Destination folder:", Qt::Key_D, "FolderEdit"},
                        {"File &name:", Qt::Key_N, "NameEdit"}};
  QStringList labelled;
  for (const QLabel* label : dialog.findChildren<QLabel*>())
    labelled << label->text() + " -> " + (label->buddy() ? label->buddy()->objectName() : "none");
  labelled.sort();
  QStringList expected;
  for (const Case& c : cases) expected << c.label + " -> " + c.field;
  expected.sort();
  QCOMPARE(labelled, expected);
  for (const Case& c : cases) {
    QTest::keyClick(&dialog, c.key, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), c.field);
  }
  dialog.reject();
}

void ExportWindowTest::exportsOneGaplessFileWhilePlaybackGoesOn() {
  WindowFixture fixture(Tracks(3, 4 * 22050));
  ModalAnswers answers;
  fixture.ShowWindow();
  fixture.player().AddNames({"abc_01", "abc_02", "abc_03", "abc_01"});
  QTest::mouseClick(fixture.Button(2), Qt::LeftButton);  // Play
  QVERIFY(fixture.player().Playing());

  const std::string folder = fixture.game().At("exported");
  QString defaultFormat;
  FillDialog({QString::fromStdString(folder), "FLAC", true, "Evening"}, &defaultFormat);
  WhenShown<QMenu>(PickExportList);
  RightClick(fixture.List());
  QCOMPARE(defaultFormat, QStringLiteral("FLAC"));

  // The export runs behind a progress dialog that leaves the window usable.
  auto* progress = fixture.form().findChild<QProgressDialog*>(QStringLiteral("ExportProgress"));
  if (progress != nullptr) {
    QCOMPARE(progress->windowModality(), Qt::NonModal);
    QVERIFY(fixture.form().isEnabled());
  }
  QTRY_VERIFY_WITH_TIMEOUT(!ExportOf(fixture)->Running(), 30000);
  QVERIFY(fixture.player().Playing());
  QCOMPARE(answers.boxes().size(), std::size_t(1));
  QCOMPARE(answers.boxes()[0].title, QStringLiteral("Export list"));
  QCOMPARE(answers.boxes()[0].text,
           QStringLiteral("2 files written to %1.").arg(QString::fromStdString(folder)));

  // Played by sox, the file is the list without a gap.
  const std::string raw = fixture.game().At("played.raw");
  const std::string command =
      "sox '" + folder + "/Evening.flac' -t raw -e signed -b 16 -L '" + raw + "'";
  QCOMPARE(std::system(command.c_str()), 0);
  const std::vector<IdentifiedTrack> heard = {
      {1, 4 * 22050 + 1}, {2, 4 * 22050 + 2}, {3, 4 * 22050 + 3}, {1, 4 * 22050 + 1}};
  const StreamCheck check = CheckIdentifiedStream(ReadBinaryFile(raw), heard);
  QVERIFY2(check.ok, check.failure.c_str());
  QVERIFY(stdfs::exists(folder + "/Evening.cue"));
}

void ExportWindowTest::existingFilesAreAskedAbout() {
  WindowFixture fixture(Tracks(2, 400));
  ModalAnswers answers;
  fixture.ShowWindow();
  fixture.player().AddNames({"abc_01", "abc_02"});
  const std::string kept = fixture.game().WriteFile("exported/01 abc_01.wav", "mine");
  const Choice choice{QString::fromStdString(fixture.game().At("exported")), "WAV"};

  // Cancel: nothing is written.
  answers.AnswerBox(QMessageBox::Cancel);
  FillDialog(choice);
  WhenShown<QMenu>(PickExportList);
  RightClick(fixture.List());
  QCOMPARE(answers.boxes().size(), std::size_t(1));
  QCOMPARE(answers.boxes()[0].text,
           QStringLiteral("01 abc_01.wav exists already in %1.\n\nReplace it?").arg(choice.folder));
  QVERIFY(!ExportOf(fixture)->Running());
  QVERIFY(!stdfs::exists(fixture.game().At("exported/02 abc_02.wav")));

  // No: the existing file stays, the other is written.
  answers.Clear();
  answers.AnswerBox(QMessageBox::No);
  FillDialog(choice);
  WhenShown<QMenu>(PickExportList);
  RightClick(fixture.List());
  QTRY_VERIFY_WITH_TIMEOUT(!ExportOf(fixture)->Running(), 30000);
  QCOMPARE(ReadBinaryFile(kept), std::string("mine"));
  QVERIFY(stdfs::exists(fixture.game().At("exported/02 abc_02.wav")));

  // Yes: replaced.
  answers.Clear();
  answers.AnswerBox(QMessageBox::Yes);
  FillDialog(choice);
  WhenShown<QMenu>(PickExportList);
  RightClick(fixture.List());
  QTRY_VERIFY_WITH_TIMEOUT(!ExportOf(fixture)->Running(), 30000);
  QVERIFY(ReadBinaryFile(kept).substr(0, 4) == "RIFF");
}

void ExportWindowTest::cancelLeavesNoPartialFile() {
  WindowFixture fixture(Tracks(8, 4 * 22050 * 60));  // a minute each
  ModalAnswers answers(UnqueuedModals::kFail);
  const std::string folder = StartLongExport(fixture);
  auto* progress = fixture.form().findChild<QProgressDialog*>(QStringLiteral("ExportProgress"));
  QVERIFY(progress != nullptr);
  QVERIFY(progress->isVisible());
  QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);  // Cancel
  QTRY_VERIFY_WITH_TIMEOUT(!ExportOf(fixture)->Running(), 30000);
  QVERIFY(!stdfs::exists(folder) || stdfs::is_empty(folder));
  QCOMPARE(answers.seen().size(), std::size_t(0));  // asked for: nothing to tell
}

void ExportWindowTest::closingDuringAnExportAsksFirst() {
  WindowFixture fixture(Tracks(8, 4 * 22050 * 60));  // a minute each
  ModalAnswers answers(UnqueuedModals::kFail);
  const std::string folder = StartLongExport(fixture);
  QVERIFY(ExportOf(fixture)->Running());

  // No: the window stays, and so does the export.
  answers.AnswerBox(QMessageBox::No);
  QVERIFY(!fixture.form().close());
  QCOMPARE(answers.boxes().size(), std::size_t(1));
  QCOMPARE(answers.boxes()[0].title, QStringLiteral("Export list"));
  QCOMPARE(answers.boxes()[0].text,
           QStringLiteral("The play list is still being exported.\n\nStop the export and close? "
                          "What it has not finished is removed."));
  QVERIFY(fixture.form().isVisible());
  QVERIFY(ExportOf(fixture)->Running());

  // Yes: the export stops, leaving nothing, and the window closes.
  answers.AnswerBox(QMessageBox::Yes);
  QVERIFY(fixture.form().close());
  QVERIFY(!ExportOf(fixture)->Running());
  QVERIFY(!stdfs::exists(folder) || stdfs::is_empty(folder));
  QCOMPARE(answers.boxes().size(), std::size_t(2));
}

QTEST_MAIN(ExportWindowTest)
#include "export_window_test.moc"
