#pragma once
// A player window over a game folder of its own: the folder, the engine and the window, made in
// the order the program makes them, and the handful of lookups the window tests share.

#include <memory>
#include <string>
#include <vector>

#include <QListView>
#include <QModelIndex>
#include <QPushButton>
#include <QStringList>
#include <QTreeView>

#include "window/main_window.h"
#include "playback/player.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace orvane::test {

class WindowFixture {
 public:
  // Builds the game folder from `entries`; the window is made by MakeWindow, so a test can put
  // its ModalAnswers in place first.
  explicit WindowFixture(const std::vector<FixtureEntry>& entries = {});
  ~WindowFixture();

  TForm1& MakeWindow();
  // Makes the window, shows it and waits until it is active.
  TForm1& ShowWindow();

  const TempDir& game() const { return game_; }
  Player& player() { return *player_; }
  TForm1& form() { return *form_; }

  template <typename T = QWidget>
  T* Control(const char* name) const {
    return form_->findChild<T*>(QString::fromLatin1(name));
  }
  QPushButton* Button(int number) const;
  QTreeView* Tree() const { return Control<QTreeView>("TreeView1"); }
  QListView* List() const { return Control<QListView>("ListBox1"); }

  // Selects the node "group" or "group/track" (by their texts), as a click on it would.
  void Select(const QString& path);
  // The node "group" or "group/track"; invalid when there is none.
  QModelIndex Node(const QString& path) const;
  // The text of a node as the tree shows it.
  static QString Text(const QModelIndex& node) { return node.data().toString(); }
  // The play list as the window shows it, and as the engine holds it.
  QStringList ListedNames() const;
  QStringList StateNames() const;

 private:
  TempDir game_;
  std::unique_ptr<Player> player_;
  std::unique_ptr<TForm1> form_;
};

// A library of one group "abc" holding `tracks` track files of `bytes` bytes each, named
// abc_01, abc_02, ... (so 1 + tracks nodes).
std::vector<FixtureEntry> OneGroup(int tracks, std::size_t bytes = 8);

}  // namespace orvane::test
