// The window as assistive technology sees it through Qt's accessibility interfaces: each
// control's role, name and description; the focus at start; the buttons pressed through their
// accessible action; the tree's and the list's items named as they are shown.

#include <QAccessible>
#include <QTest>

#include "support/qt/modal_answers.h"
#include "support/qt/window_fixture.h"
#include "texts/app_texts.h"

using namespace orvane;
using namespace orvane::test;

Q_DECLARE_METATYPE(QAccessible::Role)

namespace {

QAccessibleInterface* Accessible(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// The names of a view's items, row by row as the view shows them.
QStringList ItemNames(QAbstractItemView* view) {
  QStringList names;
  QAccessibleTableInterface* table = Accessible(view)->tableInterface();
  if (table == nullptr) return {QStringLiteral("<no table interface>")};
  for (int row = 0; row < table->rowCount(); ++row)
    names << table->cellAt(row, 0)->text(QAccessible::Name);
  return names;
}

// The texts the view shows, row by row (the tree's open groups with their tracks).
QStringList ShownTexts(QAbstractItemView* view, const QModelIndex& parent = {}) {
  QStringList texts;
  const QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(parent); ++row) {
    const QModelIndex index = model->index(row, 0, parent);
    texts << index.data().toString();
    if (auto* tree = qobject_cast<QTreeView*>(view); tree && tree->isExpanded(index))
      texts << ShownTexts(view, index);
  }
  return texts;
}

void Press(QWidget* control) {
  QAccessibleActionInterface* actions = Accessible(control)->actionInterface();
  QVERIFY(actions != nullptr);
  QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void controls_data();
  void controls();
  void focusAtStart();
  void buttonsPressed();
  void itemsNamed();
};

void AccessibilityTest::controls_data() {
  QTest::addColumn<QAccessible::Role>("role");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("labelFor");  // the control a label names

  auto row = [](const char* control, QAccessible::Role role, const char* name,
                const char* description = "", const char* labelFor = "") {
    QTest::newRow(control) << role << QString::fromLatin1(name) << QString::fromLatin1(description)
                           << QString::fromLatin1(labelFor);
  };
  // The window is a frame, named by its caption, as a top-level window is.
  row("Form1", QAccessible::Window, "Orvane soundtrack player: 0:00:00 (0:00:00)");
  row("Button1", QAccessible::Button, "Add -->", text::kAddDescription);
  row("Label1", QAccessible::StaticText, "Orvane music files", "", "TreeView1");
  row("TreeView1", QAccessible::Tree, "Orvane music files");
  row("Label2", QAccessible::StaticText, "Play list", "", "ListBox1");
  row("ListBox1", QAccessible::List, "Play list");
  // Each button is described by its tool tip, with its shortcut key where it has one.
  row("Button2", QAccessible::Button, "Play", "Play the list from its first entry");
  row("Button3", QAccessible::Button, "Clear list", "Empty the play list");
  row("Button4", QAccessible::Button, "Load list...",
      "Replace the play list with one saved in a text file (Ctrl+O)");
  row("Button5", QAccessible::Button, "Save list...",
      "Write the play list to a text file, one track per line (Ctrl+S)");
  row("Button6", QAccessible::Button, "Help...", "How to build a play list and play it (F1)");
  row("Button7", QAccessible::Button, "About...", "The player's version");
}

void AccessibilityTest::controls() {
  QFETCH(QAccessible::Role, role);
  QFETCH(QString, name);
  QFETCH(QString, description);
  QFETCH(QString, labelFor);

  WindowFixture fixture(OneGroup(20));
  TForm1& form = fixture.ShowWindow();
  const QString control = QString::fromLatin1(QTest::currentDataTag());
  QObject* object = control == form.objectName() ? &form : form.findChild<QObject*>(control);
  QVERIFY2(object != nullptr, qPrintable(control));
  QAccessibleInterface* accessible = Accessible(object);
  QVERIFY(accessible != nullptr);
  QCOMPARE(accessible->role(), role);
  QCOMPARE(accessible->text(QAccessible::Name), name);
  QCOMPARE(accessible->text(QAccessible::Description), description);
  if (!labelFor.isEmpty()) {
    const auto labelled = accessible->relations(QAccessible::Labelled);
    QCOMPARE(labelled.size(), 1);
    QCOMPARE(labelled.first().first->object()->objectName(), labelFor);
  }
}

void AccessibilityTest::focusAtStart() {
  // A screen reader announces the control with the focus first: the hidden default button,
  // which says what Enter does.
  WindowFixture fixture(OneGroup(20));
  TForm1& form = fixture.ShowWindow();
  QAccessibleInterface* focused = Accessible(&form)->focusChild();
  QVERIFY(focused != nullptr);
  QCOMPARE(focused->object(), fixture.Button(1));
  QVERIFY(focused->state().focused);
  QCOMPARE(focused->text(QAccessible::Description), QString::fromLatin1(text::kAddDescription));
}

void AccessibilityTest::buttonsPressed() {
  WindowFixture fixture(OneGroup(20));
  ModalAnswers answers;
  fixture.ShowWindow();

  // Add, on the node selected in the tree.
  fixture.Select(QStringLiteral("abc/abc_02"));
  Press(fixture.Button(1));
  QTRY_COMPARE(fixture.ListedNames(), QStringList{QStringLiteral("abc_02")});

  // Play turns into Stop, and the name a screen reader reads follows.
  Press(fixture.Button(2));
  QTRY_COMPARE(Accessible(fixture.Button(2))->text(QAccessible::Name), QStringLiteral("Stop"));
  QCOMPARE(Accessible(fixture.Button(3))->text(QAccessible::Name),
           QStringLiteral("Stop & Clear list"));
  // So do their tool tips, which a screen reader reads as the description.
  QCOMPARE(Accessible(fixture.Button(2))->text(QAccessible::Description),
           QStringLiteral("Stop the music"));
  QCOMPARE(Accessible(fixture.Button(3))->text(QAccessible::Description),
           QStringLiteral("Stop the music and empty the play list"));

  Press(fixture.Button(6));
  QTRY_COMPARE(answers.boxes().size(), std::size_t(1));
  QCOMPARE(answers.boxes()[0].title, QStringLiteral("Help"));
}

void AccessibilityTest::itemsNamed() {
  // Names that are not ASCII are read as they are shown.
  std::vector<FixtureEntry> library = OneGroup(19);
  library.push_back(Folder("Music/\xC3\xA4kt"));
  library.push_back(File("Music/\xC3\xA4kt/\xC3\xA4kt_01.raw", "abcd"));
  WindowFixture fixture(library);
  fixture.ShowWindow();
  QTreeView* tree = fixture.Tree();

  const QStringList groups = ItemNames(tree);
  QCOMPARE(groups.size(), 2);
  QVERIFY2(groups.contains(QStringLiteral("abc")) && groups.contains(QStringLiteral("äkt")),
           qPrintable(groups.join(',')));
  QCOMPARE(groups, ShownTexts(tree));

  // An opened group's tracks are items too, each under its own text.
  tree->setExpanded(fixture.Node(QStringLiteral("abc")), true);
  tree->setExpanded(fixture.Node(QStringLiteral("äkt")), true);
  const QStringList nodes = ItemNames(tree);
  QCOMPARE(nodes.size(), 22);
  QVERIFY(nodes.contains(QStringLiteral("abc_19")));
  QVERIFY(nodes.contains(QStringLiteral("äkt_01")));
  QCOMPARE(nodes, ShownTexts(tree));

  fixture.Select(QStringLiteral("äkt"));
  QTest::keyClick(tree, Qt::Key_Return);
  fixture.Select(QStringLiteral("abc/abc_03"));
  QTest::keyClick(tree, Qt::Key_Return);
  QCOMPARE(ItemNames(fixture.List()), QStringList({"äkt_01", "abc_03"}));
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
