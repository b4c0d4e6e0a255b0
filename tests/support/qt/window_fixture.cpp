/*
 * Sets up a game folder, a Player on it and, on request, the main window, and gives tests ways to
 * reach the window's controls. Node and Select address the tree by "group/track" paths.
 * ListedNames reads what the list view shows and StateNames what the player holds, so a test can
 * compare the two.
 */
#include "support/qt/window_fixture.h"

#include <cstdio>

#include <QTest>

namespace orvane::test {

WindowFixture::WindowFixture(const std::vector<FixtureEntry>& entries) {
  BuildTree(game_, entries);
  player_ = std::make_unique<Player>(GameFolder(game_.path()), "orvane tests");
}

WindowFixture::~WindowFixture() {
  // The window was made with a reference to the player, so it is closed and destroyed before the
  // player goes.
  if (form_) form_->close();
  form_.reset();
}

TForm1& WindowFixture::MakeWindow() {
  // On a second call the new window is built before the old one is destroyed, and references to
  // the old one become invalid.
  form_ = std::make_unique<TForm1>(*player_);
  return *form_;
}

TForm1& WindowFixture::ShowWindow() {
  if (!form_) MakeWindow();
  form_->show();
  form_->activateWindow();
  // A window that does not become active is only reported; the test goes on.
  if (!QTest::qWaitForWindowActive(form_.get())) std::fprintf(stderr, "window not active\n");
  return *form_;
}

QPushButton* WindowFixture::Button(int number) const {
  return Control<QPushButton>(("Button" + std::to_string(number)).c_str());
}

QModelIndex WindowFixture::Node(const QString& path) const {
  // "abc/abc_01" looks for the group abc among the top rows and then abc_01 among its children;
  // "abc" alone gives the group. No match gives an invalid index.
  const QStringList parts = path.split(QLatin1Char('/'));
  const QAbstractItemModel* model = Tree()->model();
  if (model == nullptr) return {};
  for (int g = 0; g < model->rowCount(); ++g) {
    const QModelIndex group = model->index(g, 0);
    if (Text(group) != parts[0]) continue;
    if (parts.size() == 1) return group;
    for (int t = 0; t < model->rowCount(group); ++t)
      if (Text(model->index(t, 0, group)) == parts[1]) return model->index(t, 0, group);
  }
  return {};
}

void WindowFixture::Select(const QString& path) {
  const QModelIndex node = Node(path);
  if (!node.isValid()) {
    // qFail records the failure but does not leave the function, so the return is needed, and the
    // calling test runs on.
    QTest::qFail(qPrintable(QStringLiteral("no node ") + path), __FILE__, __LINE__);
    return;
  }
  if (node.parent().isValid()) Tree()->setExpanded(node.parent(), true);
  Tree()->setCurrentIndex(node);
}

QStringList WindowFixture::ListedNames() const {
  QStringList names;
  const QAbstractItemModel* model = List()->model();
  for (int i = 0; i < model->rowCount(); ++i) names << model->index(i, 0).data().toString();
  return names;
}

QStringList WindowFixture::StateNames() const {
  QStringList names;
  for (const TrackName& name : player_->List()) names << QString::fromStdString(name);
  return names;
}

// OneGroup(2, 4) gives the folder Music/abc, then abc_01.raw and abc_02.raw of four bytes each.
// The folder has its own entry, so it exists even with no tracks.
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
