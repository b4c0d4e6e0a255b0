#pragma once
// The player's one window. It holds its controls and routes every user action and every tick
// to the module that does the work; all state it acts on lives in the PlayerState it is given.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "app/player_state.h"
#include "app/playlist_dialog.h"
#include "library/library_scan.h"
#include "library/track_names.h"
#include "playback/feeder.h"

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvane {

// The role under which tree nodes keep their names as bytes (the text shown is decoded).
inline constexpr int kNameBytesRole = Qt::UserRole;

// Where a window of `outer` size goes to sit centred on `desktop` (the area of all screens),
// never above or left of the desktop's corner.
QPoint CentredPosition(const QRect& desktop, const QSize& outer);

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Builds the controls, starts the timer and runs FormCreate (the library scan, and the
  // warning box when too little was found), all before the window is shown.
  explicit TForm1(PlayerState& state, QWidget* parent = nullptr);
  ~TForm1() override;

  // The handlers. Each may throw; the window runs every one of them through RunGuarded.
  void FormCreate();
  void FormClose();
  void TreeView1DblClick();  // Add
  void Button2Click();       // Play / Stop
  void Button3Click();       // Clear list
  void Button4Click();       // Load list
  void Button5Click();       // Save list
  void Button6Click();       // Help
  void Button7Click();       // About
  void Timer1Timer();        // time in the caption, then the feed step

  void AddPlaylistItem(const TrackName& name);

  QFileDialog* OpenDialog1() const { return OpenDialog1_->dialog(); }
  QFileDialog* SaveDialog1() const { return SaveDialog1_->dialog(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  template <typename Handler>
  void Route(Handler handler);
  void PlaceControls();
  void FillTree(const Library& library);
  // Runs an addition to the play list and lists what it added, also when it fails part-way.
  void AddAndShow(const std::function<void()>& add);
  void ShowNewEntries();
  void ShowWholePlaylist();
  void ShowPlaying(bool playing);
  void ReportFeedFailures();

  PlayerState& state_;

  QPushButton* Button1;
  QFrame* Panel1;
  QLabel* Label1;
  QTreeWidget* TreeView1;
  QFrame* Panel2;
  QLabel* Label2;
  QListWidget* ListBox1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QPushButton* Button7;
  QTimer* Timer1;
  std::optional<PlaylistDialog> OpenDialog1_;  // made last, as their place in the table
  std::optional<PlaylistDialog> SaveDialog1_;

  // Entries that playback skipped and that no box has shown yet: while a report is open, or
  // any other box or dialog, later failures wait here and are told in one box afterwards.
  std::vector<FeedFailure> unreportedFeedFailures_;
  bool feedReportDue_ = false;   // a report is on its way through the event queue
  bool feedReportOpen_ = false;  // a report's box is open
  bool centred_ = false;
};

}  // namespace orvane
