/*
 * Lays out a game folder from the given entries, builds the player state over it and opens the
 * application's window on that state, so tests can act on its controls and compare them with the
 * playlist behind it. The window is not made by the constructor: MakeWindow or ShowWindow creates
 * it.
 */
#include "window_fixture.h"

#include <cstdio>

#include <QTest>

namespace orvane::test {

WindowFixture::WindowFixture(const std::vector<FixtureEntry>& entries) {
  BuildTree(game_, entries);
  state_ = std::make_unique<PlayerState>(GameFolder(game_.path()));
}

// The window goes first, while the state it was given still exists; form_ is null when no window
// was made.
WindowFixture::~WindowFixture() {
  if (form_) form_->close();
  form_.reset();
}

// A second call replaces the window, so references to the earlier one dangle.
TForm1& WindowFixture::MakeWindow() {
  form_ = std::make_unique<TForm1>(*state_);
  return *form_;
}

TForm1& WindowFixture::ShowWindow() {
  if (!form_) MakeWindow();
  form_->show();
  form_->activateWindow();
  // An inactive window is only reported; the test goes on.
  if (!QTest::qWaitForWindowActive(form_.get())) std::fprintf(stderr, "window not active\n");
  return *form_;
}

QPushButton* WindowFixture::Button(int number) const {
  return Control<QPushButton>(("Button" + std::to_string(number)).c_str());
}

// "abc" finds a group, "abc/abc_01" a track directly under it; null when nothing matches.
QTreeWidgetItem* WindowFixture::Node(const QString& path) const {
  const QStringList parts = path.split(QLatin1Char('/'));
  QTreeWidget* tree = Tree();
  for (int g = 0; g < tree->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = tree->topLevelItem(g);
    if (group->text(0) != parts[0]) continue;
    if (parts.size() == 1) return group;
    for (int t = 0; t < group->childCount(); ++t)
      if (group->child(t)->text(0) == parts[1]) return group->child(t);
  }
  return nullptr;
}

void WindowFixture::Select(const QString& path) {
  QTreeWidgetItem* node = Node(path);
  if (node == nullptr) {
    // Marks the test failed but does not end it: the caller carries on with the old selection.
    QTest::qFail(qPrintable(QStringLiteral("no node ") + path), __FILE__, __LINE__);
    return;
  }
  if (node->parent() != nullptr) node->parent()->setExpanded(true);
  Tree()->setCurrentItem(node);
}

QStringList WindowFixture::ListedNames() const {
  QStringList names;
  for (int i = 0; i < List()->count(); ++i) names << List()->item(i)->text();
  return names;
}

QStringList WindowFixture::StateNames() const {
  QStringList names;
  for (const TrackName& name : state_->playlist.names) names << QString::fromStdString(name);
  return names;
}

// OneGroup(2, 4) gives the folder plus abc_01.raw and abc_02.raw, four bytes each.
std::vector<FixtureEntry> OneGroup(int tracks, std::size_t bytes) {
  std::vector<FixtureEntry> entries{Folder("Music/abc")};
  for (int i = 1; i <= tracks; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Music/abc/abc_%02d.raw", i);
    entries.push_back(File(name, std::string(bytes, '\x01')));
  }
  return entries;
}

}  // namespace orvane::test
