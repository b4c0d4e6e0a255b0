#pragma once
// The player's one window. It builds its controls, wires them once, and routes every user
// action and every tick to a verb of the player engine; what a verb reports is shown in one
// place. The window owns no state of the player's.

#include <cstdint>
#include <optional>

#include <QWidget>

#include "window/playlist_dialog.h"
#include "platform/failure.h"

class QFrame;
class QLabel;
class QListView;
class QPushButton;
class QTimer;
class QTreeView;

namespace orvane {

class FeedReports;
class LibraryModel;
class ListExport;
class MprisService;
class Player;
class PlaylistModel;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Builds the controls, starts the timer and runs FormCreate (the library scan, and the
  // warning box when too little was found), all before the window is shown.
  explicit TForm1(Player& player, QWidget* parent = nullptr);
  ~TForm1() override;

  // The handlers, each run through the error guard.
  void FormCreate();
  void FormClose();
  void TreeView1DblClick();  // Add
  void Button2Click();       // Play / Stop (Play goes on from a pause)
  void Button3Click();       // Clear list
  void Button4Click();       // Load list
  void Button5Click();       // Save list
  void Button6Click();       // Help
  void Button7Click();       // About
  void Timer1Timer();        // time in the caption, then the feed step

  PlaylistDialog& OpenDialog1() { return OpenDialog1_; }
  PlaylistDialog& SaveDialog1() { return SaveDialog1_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The controls, in the order of creation, with their places, captions and tab order.
  void BuildControls();
  void WireControls();
  template <typename Handler>
  void Route(Handler handler);
  void PlaceControls();
  // The captions from the engine's transport state, and the media keys' view of it; run after
  // every handler and tick, so nothing else sets a caption.
  void ShowState();
  void SelectOnKeyboardFocus();
  // The one place a failure of a verb is shown.
  void Show(const std::optional<Failure>& failure);

  Player& player_;

  QPushButton* Button1;
  QFrame* Panel1;
  QLabel* Label1;
  QTreeView* TreeView1;
  QFrame* Panel2;
  QLabel* Label2;
  QListView* ListBox1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QPushButton* Button7;
  QTimer* Timer1;
  PlaylistDialog OpenDialog1_;  // each use makes its dialog afresh
  PlaylistDialog SaveDialog1_;

  LibraryModel* libraryModel_ = nullptr;
  PlaylistModel* playlistModel_ = nullptr;
  FeedReports* feedReports_ = nullptr;
  MprisService* mpris_ = nullptr;
  ListExport* listExport_ = nullptr;  // the play list's context menu: "Export list…"
  std::uint64_t shownChanges_ = 0;    // the state changes the captions show
  bool centred_ = false;
  bool painted_ = false;
};

}  // namespace orvane
