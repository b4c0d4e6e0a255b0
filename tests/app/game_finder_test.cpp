// The menu's start asking for the game folder: what it takes from the folder the person picks,
// and what it says before it asks again.

#include <QDir>
#include <QTest>

#include "app/game_finder.h"
#include "support/library_fixture.h"
#include "support/qt/modal_answers.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

using namespace orvane;
using namespace orvane::test;

// Qt Test runs the private slots: picks_data fills the table, then picks runs once for each of its
// rows.
class GameFinderTest : public QObject {
  Q_OBJECT

 private slots:
  void picks_data();
  void picks();
};

void GameFinderTest::picks_data() {
  QTest::addColumn<QStringList>("picks");  // in the game's folder; "" cancels the dialog
  QTest::addColumn<QString>("found");      // "" for none
  QTest::addColumn<QStringList>("told");   // the boxes' first lines, in order
  // Filled with the pick relative to the root, because picks() cuts the root's path out of the
  // box's text before comparing.
  const QString notGame = QStringLiteral("%1 holds no Music folder.");
  QTest::newRow("the game folder") << QStringList{"Orvane"} << "Orvane" << QStringList{};
  // Picking the Music folder counts as picking its parent, whatever the case of its name:
  // "Other/MUSIC" gives "Other".
  QTest::newRow("its Music folder") << QStringList{"Orvane/Music"} << "Orvane" << QStringList{};
  QTest::newRow("a Music folder named otherwise")
      << QStringList{"Other/MUSIC"} << "Other" << QStringList{};
  QTest::newRow("a folder without Music, then the game folder")
      << QStringList{"Empty", "Orvane"} << "Orvane" << QStringList{notGame.arg("Empty")};
  QTest::newRow("a group folder, then Music")
      << QStringList{"Orvane/Music/abc", "Orvane/Music"} << "Orvane"
      << QStringList{notGame.arg("Orvane/Music/abc")};
  QTest::newRow("a folder without Music, then cancelled")
      << QStringList{"Empty", ""} << "" << QStringList{notGame.arg("Empty")};
  QTest::newRow("cancelled") << QStringList{""} << "" << QStringList{};
}

void GameFinderTest::picks() {
  QFETCH(QStringList, picks);
  QFETCH(QString, found);
  QFETCH(QStringList, told);
  TempDir root;
  BuildTree(root, {File("Orvane/Music/abc/abc_01.raw", "abcd"), Folder("Other/MUSIC/xyz"),
                   Folder("Empty")});
  TempDir config;  // nothing remembered
  // Points at an empty folder, so a game folder remembered by the person running the test cannot
  // decide the result.
  ScopedVariable home("XDG_CONFIG_HOME", config.path());
  // Ends with a slash, so that base + "Orvane" is a path and removing base from a message leaves
  // "Orvane". Canonical, because the result is compared as text.
  const QString base = QDir(QString::fromStdString(root.path())).canonicalPath() + '/';
  ModalAnswers answers(UnqueuedModals::kFail);
  for (const QString& pick : picks) {
    answers.AnswerFileDialog(pick.isEmpty() ? CancelDialog() : ChooseFile(base + pick));
    // Queued for every pick, though a good or a cancelled one shows no box; the comparisons below
    // count what was really shown.
    answers.AnswerBox(QMessageBox::Ok);
  }
  const std::optional<std::string> game = FindGameFolder();
  QCOMPARE(game.has_value(), !found.isEmpty());
  if (game) QCOMPARE(QString::fromStdString(*game), base + found);
  QStringList boxes;
  for (const SeenModal& box : answers.boxes()) {
    QCOMPARE(box.title, QString("Orvane game folder"));
    QVERIFY2(box.text.contains("The Orvane game folder is the folder the game is installed in: "
                               "it holds the game's Music folder"),
             qPrintable(box.text));
    boxes << box.text.section('\n', 0, 0).replace(base, "");
  }
  QCOMPARE(boxes, told);
  // Each pick was asked for once, each with the game folder's dialog.
  QCOMPARE(answers.seen().size(), static_cast<std::size_t>(picks.size() + told.size()));
}

QTEST_MAIN(GameFinderTest)
#include "game_finder_test.moc"
