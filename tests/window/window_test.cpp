// The window: its controls against the layout table, keyboard and mouse routing, the warning
// box of the scan, Help and About, and the error display's title and text rules.

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "support/qt/modal_answers.h"
#include "support/qt/window_fixture.h"
#include "texts/app_texts.h"
#include "window/controls.h"
#include "window/error_display.h"
#include "window/message_box.h"

using namespace orvane;
using namespace orvane::test;

// Builds the real window over a small made-up music library for each check, drives it with
// synthetic mouse and key events, and compares what the window, the play list and the message
// boxes then show. WindowFixture holds the library, the player and the window; MakeWindow gives an
// unshown window and ShowWindow a visible one. Where a modal box or dialog is expected, a
// ModalAnswers object must exist before the step that raises it, because it answers and records
// it. Most libraries hold at least 20 nodes so that the scan's warning stays away. The last tests
// need no window and check plain functions.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// A double-click as a widget receives it: press, release, double-click, release.
void DoubleClick(QWidget* widget, QPoint where, Qt::MouseButton button = Qt::LeftButton) {
  // A mouse event carries both the widget's own position and the screen position, so the global
  // point is derived from the local one and the two always name the same pixel.
  const QPointF local(where);
  const QPointF global(widget->mapToGlobal(where));
  // The events go out in the order Qt produces them. The second press arrives as
  // MouseButtonDblClick in place of a MouseButtonPress, so a widget that counts presses sees one
  // only.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    // The held buttons are the state after the event, so a release reports none, while the button
    // that caused it is still passed separately.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, global, button, held, Qt::NoModifier);
    // sendEvent delivers at once, so every effect of the double-click, short of queued work, is
    // done when the helper returns.
    QApplication::sendEvent(widget, &event);
  }
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is
// not a test itself: it fills the table for the slot of the same name, which then runs once for
// each row. A new table must therefore keep the exact name of its test plus _data.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void layout_data();
  void layout();
  void creationOrderAndCover();
  void windowSettings();
  void heightFollows();
  void centredOnDesktop();
  void centredPosition_data();
  void centredPosition();
  void apartPosition_data();
  void apartPosition();
  void tabOrderAndFirstFocus();
  void focusShowsOnTheViews_data();
  void focusShowsOnTheViews();
  void deviceOpensOnceTheWindowIsDrawn();
  void keyboardFocusSelectsANode_data();
  void keyboardFocusSelectsANode();
  void mouseFocusLeavesTheSelectionAlone();
  void enterRouting_data();
  void enterRouting();
  void doubleClick_data();
  void doubleClick();
  void scanWarning_data();
  void scanWarning();
  void helpAndAbout();
  void shortcutKeys_data();
  void shortcutKeys();
  void boxesAreAsWideAsTheirTitle();
  void treeNodesHaveToolTips();
  void applicationTitle_data();
  void applicationTitle();
  void fullStop_data();
  void fullStop();
};

// ---- layout ----

void WindowTest::layout_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parentName");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("caption");

  // The row's name doubles as the object name that layout() looks up, so it must match the control
  // exactly. The rectangle is relative to the parent: ListBox1 at (0, 24) in Panel2 at (275, 0)
  // stands at (275, 24) in the window.
  auto row = [](const char* name, const char* kind, const char* parent, QRect rect,
                const char* caption) {
    QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent) << rect
                        << QString::fromLatin1(caption);
  };
  row("Button1", "QPushButton", "Form1", QRect(88, 48, 75, 25), "Add -->");
  row("Panel1", "QFrame", "Form1", QRect(0, 0, 185, 305), "");
  row("Label1", "QLabel", "Panel1", QRect(40, 0, 81, 13), "Orvane music files");
  row("TreeView1", "QTreeView", "Panel1", QRect(0, 24, 185, 281), "");
  row("Panel2", "QFrame", "Form1", QRect(275, 0, 185, 305), "");
  row("Label2", "QLabel", "Panel2", QRect(72, 0, 35, 13), "Play list");
  row("ListBox1", "QListView", "Panel2", QRect(0, 24, 185, 281), "");
  row("Button2", "QPushButton", "Form1", QRect(192, 40, 75, 25), "Play");
  row("Button3", "QPushButton", "Form1", QRect(192, 80, 75, 25), "Clear list");
  row("Button4", "QPushButton", "Form1", QRect(192, 120, 75, 25), "Load list...");
  row("Button5", "QPushButton", "Form1", QRect(192, 160, 75, 25), "Save list...");
  row("Button6", "QPushButton", "Form1", QRect(192, 200, 75, 25), "Help...");
  row("Button7", "QPushButton", "Form1", QRect(192, 240, 75, 25), "About...");
  // A timer is no widget and has no place, so its rectangle and caption are fillers that layout()
  // doesn't compare.
  row("Timer1", "QTimer", "Form1", QRect(), "");
}

void WindowTest::layout() {
  QFETCH(QString, kind);
  QFETCH(QString, parentName);
  QFETCH(QRect, geometry);
  QFETCH(QString, caption);

  WindowFixture fixture(OneGroup(20));
  fixture.MakeWindow();
  // The tag of the current row is the object name of the control to find.
  const QString name = QString::fromLatin1(QTest::currentDataTag());
  QObject* control = fixture.form().findChild<QObject*>(name);
  QVERIFY2(control != nullptr, qPrintable(name));
  // inherits() also accepts subclasses, so a control may be a class derived from the one in the
  // table.
  QVERIFY(control->inherits(kind.toLatin1().constData()));
  QCOMPARE(control->parent()->objectName(), parentName);
  auto* label = qobject_cast<QLabel*>(control);
  if (label != nullptr) {
    // A label sizes itself to its text (the table's sizes are the text's in the window's own
    // font), so in any fallback font it is at its place and shows the whole caption.
    QCOMPARE(label->text(), caption);
    // Only the top left corner is compared with the table here; width and height are checked as
    // lower limits against the font in use.
    QCOMPARE(label->pos(), geometry.topLeft());
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(caption));
    QVERIFY(label->height() >= label->fontMetrics().height());
    // The panel is 185 pixels wide, so its last column is 184 and the label must end there or
    // earlier, whatever font it got.
    QVERIFY(label->geometry().right() < 185);
  } else if (auto* widget = qobject_cast<QWidget*>(control); widget && !widget->isWindow()) {
    // The other child widgets have fixed places, so position and size must match to the pixel.
    QCOMPARE(widget->geometry(), geometry);
  }
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    QCOMPARE(button->text(), caption);
    // The caption must leave 8 pixels of the button free: a button 75 wide may carry a caption of
    // at most 67.
    QVERIFY(button->fontMetrics().horizontalAdvance(caption) <= button->width() - 8);
  }
  // QLabel and the item views derive from QFrame too, so the cast alone would also pick them. The
  // check of the kind limits the frameless rule to the two panels.
  if (auto* panel = qobject_cast<QFrame*>(control); panel && kind == "QFrame")
    QCOMPARE(panel->frameShape(), QFrame::NoFrame);
}

void WindowTest::creationOrderAndCover() {
  WindowFixture fixture(OneGroup(20));
  fixture.ShowWindow();
  // Lists the direct children in the order Qt keeps them, which for siblings is also the stacking
  // order, the later one on top. Unnamed children and Qt's own helpers, whose names begin with
  // "qt_", are left out.
  auto namedChildren = [](const QObject* parent) {
    QStringList names;
    for (const QObject* child : parent->children())
      if (!child->objectName().isEmpty() && !child->objectName().startsWith("qt_"))
        names << child->objectName();
    return names;
  };
  // Button1 has to come before Panel1: if it were created or raised later, it would lie on top of
  // the panel and show.
  QCOMPARE(namedChildren(&fixture.form()),
           QStringList({"Button1", "Panel1", "Panel2", "Button2", "Button3", "Button4", "Button5",
                        "Button6", "Button7", "Timer1"}));
  QCOMPARE(namedChildren(fixture.Control("Panel1")), QStringList({"Label1", "TreeView1"}));
  QCOMPARE(namedChildren(fixture.Control("Panel2")), QStringList({"Label2", "ListBox1"}));

  // Button1 is there and visible to Qt, but Panel1 covers every pixel of it.
  QPushButton* button1 = fixture.Button(1);
  QVERIFY(button1->isVisible());
  QVERIFY(fixture.Control("Panel1")->geometry().contains(button1->geometry()));
  // Two opposite corners and the centre stand for the whole button. With Panel1 containing its
  // rectangle, a hit on something else at these points shows that it lies underneath.
  for (const QPoint corner : {button1->geometry().topLeft(), button1->geometry().bottomRight(),
                              button1->geometry().center()}) {
    // childAt() goes down to the innermost visible child. At these points that can be a part of
    // the tree, which starts at y 24 while the button starts at y 48, so the test asks only that
    // it isn't the button.
    QWidget* shown = fixture.form().childAt(corner);
    QVERIFY(shown != button1);
  }
}

void WindowTest::windowSettings() {
  WindowFixture fixture(OneGroup(20));
  TForm1& form = fixture.MakeWindow();
  QCOMPARE(form.windowTitle(), QString("Orvane soundtrack player: 0:00:00 (0:00:00)"));
  QCOMPARE(form.size(), QSize(460, 305));
  // Equal minimum and maximum widths are what fix the width; heightFollows() relies on this when
  // it asks for 700 and expects 460.
  QCOMPARE(form.minimumWidth(), 460);
  QCOMPARE(form.maximumWidth(), 460);
  // families() gives the family that was asked for, not the one the system found, so this holds on
  // machines without that font.
  QCOMPARE(form.font().families().value(0), QString("MS Sans Serif"));
  QCOMPARE(form.font().pixelSize(), 11);
  QCOMPARE(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));

  QTreeView* tree = fixture.Tree();
  QCOMPARE(tree->indentation(), 19);
  QVERIFY(tree->isHeaderHidden());
  QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
  QCOMPARE(tree->selectionMode(), QAbstractItemView::SingleSelection);
  // the scan selects nothing, opens nothing
  QVERIFY(tree->selectionModel()->selectedIndexes().isEmpty());
  // Only the top level is walked, which is enough: a node further down can't show while its group
  // is closed.
  for (int i = 0; i < tree->model()->rowCount(); ++i)
    QVERIFY(!tree->isExpanded(tree->model()->index(i, 0)));

  QListView* list = fixture.List();
  QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
  QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  // Two Enter presses in the tree put two entries on the play list, since the row checks below
  // need an index 0 and an index 1.
  for (const char* node : {"abc/abc_01", "abc/abc_02"}) {
    fixture.Select(node);
    QTest::keyClick(tree, Qt::Key_Return);
  }
  QCOMPARE(list->visualRect(list->model()->index(0, 0)).height(), 13);
  // The second row starts at 13, right where the first one of height 13 ends, so there is no
  // spacing between rows.
  QCOMPARE(list->visualRect(list->model()->index(1, 0)).top(), 13);

  auto* timer = fixture.Control<QTimer>("Timer1");
  QCOMPARE(timer->interval(), 100);
  QVERIFY(timer->isActive());

  // The dialogs are made when first used, as children of the window, and go when they close.
  QVERIFY(form.findChildren<QFileDialog*>().isEmpty());
  // From here on the clicks open modal dialogs. Without something to answer them, the click would
  // not return.
  ModalAnswers answers;
  form.show();
  // Holds copies of the dialog's properties, because the dialog is gone by the time they are
  // compared.
  struct Seen {
    QString name, parent;
    QStringList filters;
    bool nonNative, anyFile, grip, confirmsOverwrite;
    QString suffix;
    QFileDialog::AcceptMode mode;
  };
  std::vector<Seen> seen;
  // Button4 opens the load dialog and Button5 the save dialog, so seen[0] is the first and seen[1]
  // the second.
  for (int button : {4, 5}) {
    answers.AnswerFileDialog([&](QFileDialog& dialog) {
      // The values must follow the order of the fields in Seen. Four of them are bool and stand
      // side by side, so two swapped ones would still compile and check the wrong property.
      seen.push_back({dialog.objectName(), dialog.parent()->objectName(), dialog.nameFilters(),
                      dialog.testOption(QFileDialog::DontUseNativeDialog),
                      dialog.fileMode() == QFileDialog::AnyFile, dialog.isSizeGripEnabled(),
                      !dialog.testOption(QFileDialog::DontConfirmOverwrite), dialog.defaultSuffix(),
                      dialog.acceptMode()});
      // Rejecting ends the dialog without a file, so nothing is loaded or saved.
      dialog.reject();
    });
    QTest::mouseClick(fixture.Button(button), Qt::LeftButton);
    // The click returns only after the dialog has closed, so no dialog may be left among the
    // window's children, and each later use makes a new one.
    QVERIFY(form.findChildren<QFileDialog*>().isEmpty());
  }
  QCOMPARE(seen.size(), std::size_t(2));
  for (const Seen& dialog : seen) {
    QCOMPARE(dialog.parent, QString("Form1"));
    QCOMPARE(dialog.filters, QStringList({"Text files (*.TXT)", "All files(*.*)"}));
    QVERIFY(dialog.nonNative);
    QVERIFY(dialog.anyFile);
    // With no default suffix, a name typed without an extension stays as typed.
    QCOMPARE(dialog.suffix, QString());
    QVERIFY(dialog.grip);
  }
  QCOMPARE(seen[0].name, QString("OpenDialog1"));
  QCOMPARE(seen[0].mode, QFileDialog::AcceptOpen);
  QCOMPARE(seen[1].name, QString("SaveDialog1"));
  QCOMPARE(seen[1].mode, QFileDialog::AcceptSave);
  QVERIFY(seen[1].confirmsOverwrite);
}

void WindowTest::heightFollows() {
  WindowFixture fixture(OneGroup(20));
  TForm1& form = fixture.ShowWindow();
  form.resize(700, 500);  // the width cannot change
  // A window system may apply a resize later, so the size is waited for; once it is there, the
  // children's places can be compared directly.
  QTRY_COMPARE(form.size(), QSize(460, 500));
  QCOMPARE(fixture.Control("Panel1")->geometry(), QRect(0, 0, 185, 500));
  QCOMPARE(fixture.Control("Panel2")->geometry(), QRect(275, 0, 185, 500));
  // The views start 24 below the top of their panel and fill the rest: 500 - 24 = 476. Buttons and
  // labels keep their places.
  QCOMPARE(fixture.Tree()->geometry(), QRect(0, 24, 185, 476));
  QCOMPARE(fixture.List()->geometry(), QRect(0, 24, 185, 476));
  QCOMPARE(fixture.Control("Label1")->pos(), QPoint(40, 0));
  QCOMPARE(fixture.Control("Label2")->pos(), QPoint(72, 0));
  QCOMPARE(fixture.Button(7)->geometry(), QRect(192, 240, 75, 25));

  // The window may also become lower than its first height of 305, even so low that some buttons
  // fall outside. The tree then gets 100 - 24 = 76.
  form.resize(460, 100);
  QTRY_COMPARE(form.height(), 100);
  QCOMPARE(fixture.Tree()->geometry(), QRect(0, 24, 185, 76));

  form.showMaximized();
  QTRY_VERIFY(form.isMaximized());
  // Maximizing may change the height only, as the maximum width still holds.
  QCOMPARE(form.width(), 460);
}

void WindowTest::centredOnDesktop() {
  WindowFixture fixture(OneGroup(20));
  TForm1& form = fixture.ShowWindow();
  // The virtual geometry spans all screens, so the centre meant here is that of the whole desktop,
  // not of one screen.
  const QRect desktop = form.screen()->virtualGeometry();
  // The frame geometry is used for both position and size, so the title bar and borders count as
  // part of the window being centred.
  QCOMPARE(form.frameGeometry().topLeft(), CentredPosition(desktop, form.frameGeometry().size()));
  // On a desktop too small for the window the expected place is the desktop's own corner, where an
  // unplaced window could be too. This makes sure that the comparison above was a real one.
  QVERIFY(form.frameGeometry().left() > desktop.left());
}

void WindowTest::centredPosition_data() {
  QTest::addColumn<QRect>("desktop");
  QTest::addColumn<QSize>("outer");
  QTest::addColumn<QPoint>("expected");
  // Half of what the window leaves free: (1024 - 468) / 2 = 278 across and (768 - 332) / 2 = 218
  // down.
  QTest::newRow("one screen") << QRect(0, 0, 1024, 768) << QSize(468, 332) << QPoint(278, 218);
  // The free space is 557 by 437 here, and the halves are rounded down to the same 278 and 218.
  QTest::newRow("odd difference") << QRect(0, 0, 1025, 769) << QSize(468, 332) << QPoint(278, 218);
  QTest::newRow("two screens side by side")
      << QRect(0, 0, 3840, 1080) << QSize(468, 332) << QPoint(1686, 374);
  // Half of 400 - 468 would be -34, which would put the left edge and the title bar off the
  // desktop, so the place is held at the desktop's corner.
  QTest::newRow("desktop smaller than window")
      << QRect(0, 0, 400, 300) << QSize(468, 332) << QPoint(0, 0);
  // The desktop's origin is added to the half: -1920 + (3840 - 468) / 2 = -1920 + 1686 = -234.
  QTest::newRow("desktop not at origin")
      << QRect(-1920, 0, 3840, 1080) << QSize(468, 332) << QPoint(-234, 374);
}

void WindowTest::centredPosition() {
  QFETCH(QRect, desktop);
  QFETCH(QSize, outer);
  QFETCH(QPoint, expected);
  QCOMPARE(CentredPosition(desktop, outer), expected);
}

void WindowTest::apartPosition_data() {
  QTest::addColumn<QRect>("desktop");
  QTest::addColumn<int>("others");
  QTest::addColumn<QPoint>("expected");
  const QRect screen(0, 0, 1024, 768);
  // With no other player the place is the centred one. Each further player moves it by 32 pixels
  // right and down, so three give 278 + 96 = 374 and 218 + 96 = 314.
  QTest::newRow("no other player") << screen << 0 << QPoint(278, 218);
  QTest::newRow("one other") << screen << 1 << QPoint(310, 250);
  QTest::newRow("three others") << screen << 3 << QPoint(374, 314);
  // 218 + 8 * 32 = 474 is past the last top that keeps the window on the screen (436).
  QTest::newRow("past the bottom edge") << screen << 8 << QPoint(534, 37);
  QTest::newRow("desktop smaller than window") << QRect(0, 0, 400, 300) << 2 << QPoint(0, 0);
  // The shift is added to the centred place on that desktop: -234 + 32 = -202 and 374 + 32 = 406.
  QTest::newRow("desktop not at origin") << QRect(-1920, 0, 3840, 1080) << 1 << QPoint(-202, 406);
}

void WindowTest::apartPosition() {
  QFETCH(QRect, desktop);
  QFETCH(int, others);
  QFETCH(QPoint, expected);
  // The size is the same 468 by 332 as in the centring table, so the rows of both tables can be
  // compared.
  QCOMPARE(ApartPosition(desktop, QSize(468, 332), others), expected);
}

// ---- routing ----

void WindowTest::tabOrderAndFirstFocus() {
  WindowFixture fixture(OneGroup(20));
  TForm1& form = fixture.ShowWindow();
  // The first focus is on the button hidden under Panel1, so no visible control appears focused at
  // the start.
  QCOMPARE(QApplication::focusWidget(), fixture.Button(1));
  // The order ends with Button1, so the ninth Tab closes the circle and shows that no other
  // control takes part in it.
  const QStringList order{"TreeView1", "ListBox1", "Button2", "Button3", "Button4",
                          "Button5",   "Button6",  "Button7", "Button1"};
  for (const QString& next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), next);
  }
  // The title still shows zero times, so moving the focus around has started nothing.
  QCOMPARE(form.windowTitle(), QString("Orvane soundtrack player: 0:00:00 (0:00:00)"));
}

void WindowTest::focusShowsOnTheViews_data() {
  QTest::addColumn<QString>("view");
  QTest::addColumn<bool>("listed");  // the play list holds an entry
  QTest::newRow("tree") << QString("TreeView1") << false;
  QTest::newRow("empty play list") << QString("ListBox1") << false;
  QTest::newRow("play list") << QString("ListBox1") << true;
}

// A view with the keyboard focus shows it on its frame, drawn in the highlight colour, from the
// first Tab on; without the focus its frame is the style's own.
void WindowTest::focusShowsOnTheViews() {
  QFETCH(QString, view);
  QFETCH(bool, listed);
  WindowFixture fixture(OneGroup(20));
  fixture.ShowWindow();
  if (listed) fixture.player().AddNames({"abc_01"});
  auto* shown = fixture.Control<QAbstractItemView>(qPrintable(view));
  // Samples the outermost pixels in the middle of the left, right and top edges. Each call grabs
  // the view anew, so it shows the focus state of that moment.
  const auto frameColours = [shown] {
    const QImage image = shown->grab().toImage();
    const int middle = image.height() / 2;
    return QList<QColor>{image.pixelColor(0, middle), image.pixelColor(image.width() - 1, middle),
                         image.pixelColor(image.width() / 2, 0)};
  };
  // The colour is taken from the active group of the palette, so the expected value doesn't depend
  // on whether the window is active right now.
  const QColor highlight = shown->palette().color(QPalette::Active, QPalette::Highlight);
  // Button1 has the focus at this point, so no view may show the highlight yet.
  for (const QColor& colour : frameColours()) QVERIFY(colour != highlight);
  // Goes on with Tab until the view is reached, which ends because both views are part of the tab
  // order checked above.
  while (QApplication::focusWidget() != shown)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  for (const QColor& colour : frameColours()) QCOMPARE(colour, highlight);
}

void WindowTest::deviceOpensOnceTheWindowIsDrawn() {
  WindowFixture fixture(OneGroup(20));
  fixture.MakeWindow();
  // Waiting runs the event loop, so an opening that was merely queued or set on a short timer
  // would happen now and be caught.
  QTest::qWait(50);
  QVERIFY2(!fixture.player().DeviceOpen(), "the device was opened before the window was drawn");
  fixture.ShowWindow();
  // The opening may come a little after the first drawing, so it is waited for.
  QTRY_VERIFY(fixture.player().DeviceOpen());
}

void WindowTest::keyboardFocusSelectsANode_data() {
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<QStringList>("added");
  QTest::newRow("Tab, Enter: the first node")
      << QList<int>{Qt::Key_Tab, Qt::Key_Return} << QStringList({"abc_01", "abc_02", "abc_03"});
  // The first node is a closed group, so Down goes past its tracks to the next group, abd, whose
  // only track is then added.
  QTest::newRow("Tab, Down, Enter: the second node")
      << QList<int>{Qt::Key_Tab, Qt::Key_Down, Qt::Key_Return} << QStringList({"abd_01"});
}

void WindowTest::keyboardFocusSelectsANode() {
  QFETCH(QList<int>, keys);
  QFETCH(QStringList, added);
  std::vector<FixtureEntry> entries = OneGroup(3);
  entries.push_back(File("Music/abd/abd_01.raw", "12345678"));
  // Sixteen empty groups bring the library to 22 nodes: abc with 3 tracks, abd with 1, and these.
  // That is enough for the scan not to warn, and boxes() can be expected empty.
  for (int i = 0; i < 16; ++i) entries.push_back(Folder("Music/g" + std::to_string(i)));
  WindowFixture fixture(entries);
  ModalAnswers answers;
  fixture.ShowWindow();
  QCOMPARE(QApplication::focusWidget(), fixture.Button(1));
  // The widget with the focus is looked up for each key, so Tab goes to Button1 and the keys after
  // it to the tree.
  for (int key : keys) QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
  QCOMPARE(fixture.ListedNames(), added);
  QVERIFY(answers.boxes().empty());
}

void WindowTest::mouseFocusLeavesTheSelectionAlone() {
  WindowFixture fixture(OneGroup(20));
  ModalAnswers answers;
  // The extra height leaves empty space below the last node for the click: the tree becomes 700 -
  // 24 = 676 high.
  fixture.ShowWindow().resize(460, 700);
  QTreeView* tree = fixture.Tree();
  QTRY_COMPARE(tree->height(), 676);
  // A click below the last node gives the tree the focus and selects nothing.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(60, tree->viewport()->height() - 5));
  // The focus has to arrive first; only then does an empty selection say anything about how a
  // mouse focus behaves.
  QTRY_COMPARE(QApplication::focusWidget(), tree);
  QVERIFY(tree->selectionModel()->selectedIndexes().isEmpty());
}

void WindowTest::enterRouting_data() {
  QTest::addColumn<QString>("focus");
  QTest::addColumn<QString>("selected");
  QTest::addColumn<int>("key");
  // A column's type must be known to Qt's metatype system, which is why this one is declared at
  // the top of the file.
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<QStringList>("added");
  QTest::addColumn<QString>("box");

  const QStringList one{"abc_02"};
  const QStringList none;
  // A table checks the exact type of each value. Qt::NoModifier alone is a single enum value, so
  // it is stored as the flags type that the column expects.
  const Qt::KeyboardModifiers plain = Qt::NoModifier;
  QTest::newRow("tree, Enter") << "TreeView1"
                               << "abc/abc_02" << int(Qt::Key_Return) << plain << one << "";
  // Keypad Enter has its own key code and arrives with KeypadModifier set, so a test for "no
  // modifiers at all" would wrongly turn it away.
  QTest::newRow("tree, keypad Enter") << "TreeView1"
                                      << "abc/abc_02" << int(Qt::Key_Enter)
                                      << Qt::KeyboardModifiers(Qt::KeypadModifier) << one << "";
  // Shift, Ctrl and Alt each turn Enter into something that adds nothing, though a track is
  // selected.
  QTest::newRow("tree, Shift+Enter") << "TreeView1"
                                     << "abc/abc_02" << int(Qt::Key_Return)
                                     << Qt::KeyboardModifiers(Qt::ShiftModifier) << none << "";
  QTest::newRow("tree, Ctrl+Enter") << "TreeView1"
                                    << "abc/abc_02" << int(Qt::Key_Return)
                                    << Qt::KeyboardModifiers(Qt::ControlModifier) << none << "";
  QTest::newRow("tree, Alt+Enter") << "TreeView1"
                                   << "abc/abc_02" << int(Qt::Key_Return)
                                   << Qt::KeyboardModifiers(Qt::AltModifier) << none << "";
  QTest::newRow("tree, group, Enter")
      << "TreeView1"
      << "abc" << int(Qt::Key_Return) << plain << QStringList({"abc_01", "abc_02", "abc_03"}) << "";
  QTest::newRow("tree, nothing selected") << "TreeView1"
                                          << "" << int(Qt::Key_Return) << plain << none << "";
  // The focus is on the play list, but what gets added is the node selected in the tree.
  QTest::newRow("play list, Enter") << "ListBox1"
                                    << "abc/abc_02" << int(Qt::Key_Return) << plain << one << "";
  QTest::newRow("play list, Shift+Enter") << "ListBox1"
                                          << "abc/abc_02" << int(Qt::Key_Return)
                                          << Qt::KeyboardModifiers(Qt::ShiftModifier) << none << "";
  // This button has the focus when the window opens, so Enter adds the selected node even before
  // the user has moved to the tree.
  QTest::newRow("hidden button, Enter")
      << "Button1"
      << "abc/abc_02" << int(Qt::Key_Return) << plain << one << "";
  QTest::newRow("hidden button, Shift+Enter")
      << "Button1"
      << "abc/abc_02" << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << none
      << "";
  // Buttons 6 and 7 keep Enter for themselves: their box opens and the selected track isn't added.
  QTest::newRow("Help button takes Enter")
      << "Button6"
      << "abc/abc_02" << int(Qt::Key_Return) << plain << none << "Help";
  QTest::newRow("About button takes keypad Enter")
      << "Button7"
      << "abc/abc_02" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << none
      << "About";
}

void WindowTest::enterRouting() {
  QFETCH(QString, focus);
  QFETCH(QString, selected);
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(QStringList, added);
  QFETCH(QString, box);

  std::vector<FixtureEntry> entries = OneGroup(3);
  // With abc and its 3 tracks, 17 empty groups make 21 nodes, so a box seen later can't be the
  // scan's warning.
  for (int i = 0; i < 17; ++i) entries.push_back(Folder("Music/g" + std::to_string(i)));
  WindowFixture fixture(entries);
  ModalAnswers answers;
  fixture.ShowWindow();
  // The selection is made before the focus moves, as the tree would otherwise choose a node of its
  // own on taking the focus from the keyboard.
  if (!selected.isEmpty()) fixture.Select(selected);
  QWidget* target = fixture.Control(focus.toLatin1().constData());
  target->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), target);
  // The tree selects a node as it takes the focus; "nothing selected" is a selection cleared.
  if (selected.isEmpty()) fixture.Tree()->clearSelection();

  QTest::keyClick(target, Qt::Key(key), modifiers);
  QCOMPARE(fixture.ListedNames(), added);
  // The names are read in two ways, and both must agree, in order as well.
  QCOMPARE(fixture.StateNames(), added);
  // Each track here adds 8 to the total: one track gives 8, the whole group 24, and nothing added
  // leaves 0.
  QCOMPARE(fixture.player().Total(), std::uint64_t(8 * added.size()));
  const std::vector<SeenModal> boxes = answers.boxes();
  if (box.isEmpty()) {
    QVERIFY(boxes.empty());
  } else {
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].title, box);
  }
}

void WindowTest::doubleClick_data() {
  QTest::addColumn<QString>("selected");
  QTest::addColumn<bool>("onEmptySpace");
  QTest::addColumn<QStringList>("added");
  // Selecting a track opens its group, since a hidden node can't be shown as selected; so the
  // track rows expect an open group even when nothing is added.
  QTest::addColumn<bool>("groupOpen");
  QTest::addColumn<Qt::MouseButton>("button");

  const Qt::MouseButton left = Qt::LeftButton;
  QTest::newRow("track node") << "abc/abc_02" << false << QStringList({"abc_02"}) << true << left;
  // A double-click below the last node acts on the selected node, wherever that is in the tree.
  QTest::newRow("empty space, track selected")
      << "abc/abc_03" << true << QStringList({"abc_03"}) << true << left;
  // The group's tracks are added, but the group stays closed, because the click did not hit its
  // node. On the node itself, both happen.
  QTest::newRow("empty space, group selected")
      << "abc" << true << QStringList({"abc_01", "abc_02", "abc_03"}) << false << left;
  QTest::newRow("empty space, nothing selected") << "" << true << QStringList() << false << left;
  QTest::newRow("group node opens and adds")
      << "abc" << false << QStringList({"abc_01", "abc_02", "abc_03"}) << true << left;
  // Only the primary button's double-click adds.
  QTest::newRow("right button on a track")
      << "abc/abc_02" << false << QStringList() << true << Qt::RightButton;
  QTest::newRow("middle button on empty space, group selected")
      << "abc" << true << QStringList() << false << Qt::MiddleButton;
}

void WindowTest::doubleClick() {
  QFETCH(QString, selected);
  QFETCH(bool, onEmptySpace);
  QFETCH(QStringList, added);
  QFETCH(bool, groupOpen);
  QFETCH(Qt::MouseButton, button);

  std::vector<FixtureEntry> entries = OneGroup(3);
  // Fills the library up to 21 nodes. Even with abc open these rows leave room at the bottom of a
  // tree 676 high.
  for (int i = 0; i < 17; ++i) entries.push_back(Folder("Music/g" + std::to_string(i)));
  WindowFixture fixture(entries);
  ModalAnswers answers;
  fixture.ShowWindow().resize(460, 700);  // room below the last node
  QTreeView* tree = fixture.Tree();
  QTRY_COMPARE(tree->height(), 676);
  if (!selected.isEmpty()) fixture.Select(selected);
  QPoint where(60, tree->viewport()->height() - 5);  // below the last node
  if (!onEmptySpace) {
    where = tree->visualRect(fixture.Node(selected)).center();
  } else {
    // Makes sure the point really is on no node; otherwise the row would test a click on a node
    // instead.
    QVERIFY(!tree->indexAt(where).isValid());
  }
  // The events go to the viewport, the child widget that receives the mouse in an item view, and
  // the point is in its coordinates.
  DoubleClick(tree->viewport(), where, button);
  QCOMPARE(fixture.ListedNames(), added);
  QCOMPARE(fixture.StateNames(), added);
  QCOMPARE(tree->isExpanded(fixture.Node("abc")), groupOpen);
  QVERIFY(answers.boxes().empty());
}

// ---- the scan's warning ----

void WindowTest::scanWarning_data() {
  QTest::addColumn<std::vector<FixtureEntry>>("library");
  QTest::addColumn<bool>("warned");
  QTest::newRow("no Music folder") << std::vector<FixtureEntry>{Folder("Other")} << true;
  // These two rows stand on either side of the limit: groups and tracks count alike, so 1 + 18 =
  // 19 still warns and 1 + 19 = 20 doesn't.
  QTest::newRow("19 nodes: 1 group, 18 tracks") << OneGroup(18) << true;
  QTest::newRow("20 nodes: 1 group, 19 tracks") << OneGroup(19) << false;
  std::vector<FixtureEntry> emptyGroups;
  // Groups without a single track count as well, so twenty of them keep the warning away.
  for (int i = 0; i < 20; ++i) emptyGroups.push_back(Folder("Music/g" + std::to_string(i)));
  QTest::newRow("20 empty groups") << emptyGroups << false;
  emptyGroups.pop_back();
  QTest::newRow("19 empty groups") << emptyGroups << true;
}

void WindowTest::scanWarning() {
  QFETCH(std::vector<FixtureEntry>, library);
  QFETCH(bool, warned);

  WindowFixture fixture(library);
  // The warning appears while the window is being made, so the answers have to be ready before
  // MakeWindow().
  ModalAnswers answers;
  fixture.MakeWindow();
  const std::vector<SeenModal> boxes = answers.boxes();
  if (!warned) {
    QVERIFY(boxes.empty());
    return;
  }
  QCOMPARE(boxes.size(), std::size_t(1));
  QCOMPARE(boxes[0].title, QString("Error"));
  QCOMPARE(boxes[0].text, QString("No music files were found.\n\nPlease copy this program into "
                                  "your Orvane folder before running it."));
  QCOMPARE(boxes[0].icon, QMessageBox::NoIcon);
  QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QVERIFY(!boxes[0].mainWindowShown);  // the box comes before the window
  // ... in the middle of the screen, not where the window is yet to appear.
  const QPoint offCentre =
      boxes[0].geometry.center() - QApplication::primaryScreen()->availableGeometry().center();
  // Centres of rectangles are whole pixels, so each direction may be off by one through rounding;
  // together that allows 2.
  QVERIFY2(offCentre.manhattanLength() <= 2,
           qPrintable(QString("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
  // The program goes on with what was found.
  fixture.ShowWindow();
  QVERIFY(fixture.form().isVisible());
}

// ---- Help and About ----

void WindowTest::helpAndAbout() {
  WindowFixture fixture(OneGroup(20));
  ModalAnswers answers;
  fixture.ShowWindow();
  // Each click returns only when its box has been answered, so the boxes are recorded in the order
  // of the clicks: Help, then About.
  QTest::mouseClick(fixture.Button(6), Qt::LeftButton);
  QTest::mouseClick(fixture.Button(7), Qt::LeftButton);
  const std::vector<SeenModal> boxes = answers.boxes();
  QCOMPARE(boxes.size(), std::size_t(2));
  QCOMPARE(boxes[0].title, QString("Help"));
  QCOMPARE(boxes[0].text,
           QString("Doubleclick (or press enter on) a sound file to add it to the player list.\n\n"
                   "Doubleclick (or press enter on) a sound file group to add all files to the "
                   "play list (ignoring transition files)\n\n"
                   "Press play to hear what you've added to the play list."));
  QCOMPARE(boxes[0].icon, QMessageBox::NoIcon);
  QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QVERIFY(boxes[0].mainWindowShown);

  QCOMPARE(boxes[1].title, QString("About"));
  // The version is a string literal joined to the others by the compiler, so this check follows
  // the version the program is built with.
  QVERIFY(boxes[1].text.startsWith("Orvane soundtrack player\n\nVersion " ORVANE_VERSION "\n\n"));
  // The lines checked above take 36 characters plus the version, so a length over 60 asks for more
  // text after them.
  QVERIFY(boxes[1].text.size() > 60);
  QCOMPARE(boxes[1].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QVERIFY(fixture.ListedNames().isEmpty());
}

// The keys a desktop player's users reach for, from the tree, the play list or a button.
void WindowTest::shortcutKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<QString>("focus");
  QTest::addColumn<QString>("opened");  // the box's title, or the file dialog's name
  // Three places for the focus and three keys give nine rows, named like "F1 in TreeView1", which
  // show that the keys work from anywhere in the window.
  for (const char* focus : {"TreeView1", "ListBox1", "Button7"}) {
    auto row = [focus](const char* what, int key, Qt::KeyboardModifiers modifiers,
                       const char* opened) {
      QTest::newRow(qPrintable(QString("%1 in %2").arg(what, focus)))
          << key << modifiers << QString(focus) << QString(opened);
    };
    row("F1", Qt::Key_F1, Qt::NoModifier, "Help");
    row("Ctrl+O", Qt::Key_O, Qt::ControlModifier, "OpenDialog1");
    row("Ctrl+S", Qt::Key_S, Qt::ControlModifier, "SaveDialog1");
  }
}

void WindowTest::shortcutKeys() {
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(QString, focus);
  QFETCH(QString, opened);
  WindowFixture fixture(OneGroup(20));
  ModalAnswers answers;  // the box gets OK, the dialog is cancelled
  fixture.ShowWindow();
  QWidget* control = fixture.Control(qPrintable(focus));
  control->setFocus();
  QTest::keyClick(control, static_cast<Qt::Key>(key), modifiers);
  QTRY_COMPARE(answers.seen().size(), std::size_t(1));
  const SeenModal& seen = answers.seen()[0];
  // A file dialog is known by its object name and a message box by its title, so one column can
  // hold either.
  QCOMPARE(seen.isFileDialog ? seen.objectName : seen.title, opened);
  // Neither reading the help nor cancelling a dialog may change the play list.
  QVERIFY(fixture.ListedNames().isEmpty());
}

// A box with a short text and a long title is still wide enough for a title bar to show the
// whole title in a bold font, with the window manager's buttons beside it.
void WindowTest::boxesAreAsWideAsTheirTitle() {
  WindowFixture fixture(OneGroup(20));
  ModalAnswers answers;
  fixture.ShowWindow();
  const QString longTitle = QStringLiteral("A rather long title for such a small box");
  ShowMessage(&fixture.form(), longTitle, QStringLiteral("Short."));
  // The second box gets no title from the caller and a text of one letter, so its title alone has
  // to set the width.
  ShowError(&fixture.form(), "x");
  const std::vector<SeenModal> boxes = answers.boxes();
  QCOMPARE(boxes.size(), std::size_t(2));
  QFont bold = QApplication::font("QMdiSubWindowTitleBar");
  bold.setBold(true);
  for (const SeenModal& box : boxes) {
    // The 120 pixels are the room for the title bar's buttons: a title 250 wide in that font needs
    // a box of at least 370.
    const int needed = QFontMetrics(bold).horizontalAdvance(box.title) + 120;
    QVERIFY2(box.geometry.width() >= needed, qPrintable(QString("'%1': %2 px wide, %3 needed")
                                                            .arg(box.title)
                                                            .arg(box.geometry.width())
                                                            .arg(needed)));
  }
}

// Each node's tool tip has its whole name (the tree may cut it short) and what it amounts to:
// a track's length, a group's regular tracks and their length. Transition pieces, which adding
// the group leaves out, look and read otherwise.
void WindowTest::treeNodesHaveToolTips() {
  const std::string longName = "abc_01_a_name_far_too_long_for_the_tree_to_show";
  // 88200 is the size that plays for one second, as the tip of abc_02 shows, so the sizes below
  // can be read as seconds.
  std::vector<FixtureEntry> entries = OneGroup(20, 88200);
  entries.push_back(File("Music/abc/" + longName + ".raw", std::string(88200 * 3, 'x')));
  // The 7 extra bytes are less than a second and must not show: the tip says 0:00:02.
  entries.push_back(File("Music/abc/abc_01to02.raw", std::string(88200 * 2 + 7, 'x')));
  WindowFixture fixture(entries);
  fixture.ShowWindow();
  QTreeView* tree = fixture.Tree();
  // Opens every group, because a node inside a closed one has no rectangle to point at.
  tree->expandAll();
  // The file goes after the scan has listed it, so its node stays in the tree and the tip has to
  // cope with a file that can't be opened.
  QVERIFY(QFile::remove(QString::fromStdString(fixture.game().At("Music/abc/abc_20.raw"))));
  struct Case {
    QString node;
    QString tip;
    bool transition;
  };
  const QString longText = QString::fromStdString(longName);
  // The group has 22 files. The two transition pieces are left out of both count and length; the
  // removed file still counts as a track but adds no time, hence 20 tracks and 19 seconds.
  const Case cases[] = {
      {"abc/abc_02", "abc_02\n0:00:01", false},
      {"abc/abc_01to02", "abc_01to02\nTransition piece, 0:00:02: adding its group leaves it out",
       true},
      {"abc/" + longText, longText + "\nTransition piece, 0:00:03: adding its group leaves it out",
       true},
      {"abc/abc_20", "abc_20\nFile not found", false},
      {"abc",
       "abc\n20 tracks, 0:00:19\n2 transition pieces left out\n1 track cannot be opened: File "
       "not found",
       false},
  };
  for (const Case& c : cases) {
    const QModelIndex node = fixture.Node(c.node);
    QVERIFY2(node.isValid(), qPrintable(c.node));
    const QPoint at = tree->visualRect(node).center();
    // The event is what Qt sends when the mouse rests on a spot. Sending it directly to the
    // viewport avoids the waiting time.
    QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &help);
    QTRY_VERIFY2(QToolTip::isVisible(), qPrintable(c.node));
    QCOMPARE(QToolTip::text(), c.tip);
    // Italic type marks a transition piece for the eye, and the accessible description below says
    // the same to a screen reader.
    QCOMPARE(qvariant_cast<QFont>(node.data(Qt::FontRole)).italic(), c.transition);
    QCOMPARE(node.data(Qt::AccessibleDescriptionRole).toString(),
             c.transition ? QString("transition piece") : QString());
    // The part after the last slash is the name; for "abc", which has no slash, that is the whole
    // text.
    QCOMPARE(node.data().toString(), c.node.section('/', -1));  // the text stays the name
  }
}

// ---- the error display's rules ----

void WindowTest::applicationTitle_data() {
  QTest::addColumn<QString>("executable");
  QTest::addColumn<QString>("title");
  // The title is the file name without its folder, cut at the first dot, with everything after the
  // first letter in lower case: MUSIC.PLAYER.EXE becomes Music.
  QTest::newRow("upper case, two dots") << "C:/GAMES/MUSIC.PLAYER.EXE"
                                        << "Music";
  // The first letter is kept as it is, not raised, so a lower-case name stays lower case.
  QTest::newRow("program in build folder") << "/home/u/build/orvane-player"
                                           << "orvane-player";
  QTest::newRow("mixed case") << "/usr/bin/OrvanePlayer"
                              << "Orvaneplayer";
  QTest::newRow("no folder") << "PLAYER.exe"
                             << "Player";
  QTest::newRow("one letter") << "/x/Q.EXE"
                              << "Q";
  // Lowering the case must work on characters, not bytes, so that accented letters come out right.
  QTest::newRow("non-ASCII") << QString::fromUtf8("/x/ÉCOUTE.EXE") << QString::fromUtf8("Écoute");
}

void WindowTest::applicationTitle() {
  QFETCH(QString, executable);
  QFETCH(QString, title);
  QCOMPARE(ApplicationTitle(executable), title);
}

void WindowTest::fullStop_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("shown");
  // The rule goes by the value of the last character: above 46, the full stop's own value, a full
  // stop is added; at 46 or below, as for ")", "!", a blank or "-", the text stays as it is.
  QTest::newRow("letter") << "File not found"
                          << "File not found.";
  QTest::newRow("digit") << "I/O error 1005"
                         << "I/O error 1005.";
  QTest::newRow("full stop") << "Done."
                             << "Done.";
  QTest::newRow("closing parenthesis") << "Failed (twice)"
                                       << "Failed (twice)";
  QTest::newRow("exclamation mark") << "Oops!"
                                    << "Oops!";
  QTest::newRow("blank") << "Trailing "
                         << "Trailing ";
  // The nearest value above the limit still gets its full stop, and the hyphen in the next row,
  // the nearest below, does not.
  QTest::newRow("slash, value 47") << "a/b/"
                                   << "a/b/.";
  QTest::newRow("hyphen, value 45") << "x -"
                                    << "x -";
  // An empty text has no last character to look at and must come back empty.
  QTest::newRow("empty") << ""
                         << "";
  // In UTF-8 the last byte of this text is 0xA9. It has to be compared as an unsigned value,
  // because as a signed char it would be negative and fall below 46.
  QTest::newRow("byte above 127") << QString::fromUtf8("Café") << QString::fromUtf8("Café.");
}

void WindowTest::fullStop() {
  QFETCH(QString, text);
  QFETCH(QString, shown);
  // The text passes through std::string as UTF-8 in both directions, so the function works on
  // bytes while the table holds characters.
  QCOMPARE(QString::fromStdString(WithFullStop(text.toStdString())), shown);
}

// Supplies main() with a QApplication, which widgets need. The .moc file included after it holds
// the meta-object code for a class with Q_OBJECT that is declared in a .cpp file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
