#include "window/main_window.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QTreeView>

#include "desktop/desktop_identity.h"
#include "desktop/mpris_service.h"
#include "platform/descriptor_limit.h"
#include "platform/file_error.h"
#include "platform/program_name.h"
#include "playback/player.h"
#include "playback/time_display.h"
#include "texts/app_texts.h"
#include "texts/failure_texts.h"
#include "window/accessibility.h"
#include "window/controls.h"
#include "window/error_display.h"
#include "window/feed_reports.h"
#include "window/focus_frame.h"
#include "window/library_model.h"
#include "window/list_export.h"
#include "window/list_loading.h"
#include "window/message_box.h"
#include "window/playlist_model.h"
#include "window/row_layout.h"
#include "window/window_title.h"

namespace orvane {

namespace {

constexpr int kClientWidth = 460;
constexpr int kClientHeight = 305;
constexpr int kPanelWidth = 185;
constexpr int kViewTop = 24;  // the tree and the list sit below their panel's label
constexpr int kListItemHeight = 13;

// What a file dialog and the file it chooses take at most: its worker threads' event loops
// (GLib ends the program when it cannot make one), its folder watcher, the folder it lists and
// the list file, with room to spare. Measured at about seven for Qt's own dialog.
constexpr int kDialogDescriptors = 32;

// A dialog is not opened where it could not work: the action fails before anything changed.
std::optional<Failure> RoomForADialog() {
  if (DescriptorsFree(kDialogDescriptors)) return std::nullopt;
  return FileFailure({}, file_code::kTooManyOpenFiles);
}

}  // namespace

TForm1::TForm1(Player& player, QWidget* parent)
    : QWidget(parent),
      player_(player),
      OpenDialog1_(this, QFileDialog::AcceptOpen, QStringLiteral("OpenDialog1")),
      SaveDialog1_(this, QFileDialog::AcceptSave, QStringLiteral("SaveDialog1")) {
  BuildControls();
  WireControls();
  // The timer runs from here on, so its ticks go on behind the scan's warning box.
  Timer1->start();
  Route([this] { FormCreate(); });
}

void TForm1::BuildControls() {
  InstallWindowRole(staticMetaObject);
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromStdString(FormatCaption(kProgramName, 0, 0)));
  new LiveTitle(this);
  setFont(WindowFont());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);
  setAutoFillBackground(true);
  setMinimumWidth(kClientWidth);
  setMaximumWidth(kClientWidth);
  resize(kClientWidth, kClientHeight);

  // In the order of creation. Button1 comes first, so Panel1, made after it over the same
  // spot, covers it: a default button the user never sees, there to take Enter.
  Button1 = MakeButton(this, "Button1", "Add -->", 88, 48);
  Button1->setAccessibleDescription(QString::fromLatin1(text::kAddDescription));

  Panel1 = MakePanel(this, "Panel1");
  Label1 = MakeLabel(Panel1, "Label1", "Orvane music files", QPoint(40, 0));
  TreeView1 = new QTreeView(Panel1);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(19);
  TreeView1->setUniformRowHeights(true);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  TreeView1->installEventFilter(this);
  TreeView1->viewport()->installEventFilter(this);
  NameAfterLabel(TreeView1, Label1);

  Panel2 = MakePanel(this, "Panel2");
  Label2 = MakeLabel(Panel2, "Label2", "Play list", QPoint(72, 0));
  ListBox1 = new QListView(Panel2);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListBox1->setUniformItemSizes(true);
  ListBox1->setItemDelegate(new FixedRowHeight(kListItemHeight, ListBox1));
  // The sign beside the entry heard fits its row.
  ListBox1->setIconSize(QSize(kListItemHeight - 2, kListItemHeight - 2));
  playlistModel_ = new PlaylistModel(player_, this);
  ListBox1->setModel(playlistModel_);
  NameAfterLabel(ListBox1, Label2);
  listExport_ = new ListExport(ListBox1, player_, this);
  ShowFocusOnFrames(this, {TreeView1, ListBox1});

  Button2 = MakeButton(this, "Button2", text::kPlay, 192, 40);
  Button3 = MakeButton(this, "Button3", text::kClearList, 192, 80);
  Button4 = MakeButton(this, "Button4", "Load list...", 192, 120);
  Button5 = MakeButton(this, "Button5", "Save list...", 192, 160);
  Button6 = MakeButton(this, "Button6", "Help...", 192, 200);
  Button7 = MakeButton(this, "Button7", "About...", 192, 240);
  // A push button with the focus takes Enter itself; Button1 takes it through keyPressEvent
  // only, so that Shift, Ctrl or Alt with Enter never adds.
  for (QPushButton* button : {Button2, Button3, Button4, Button5, Button6, Button7})
    button->setAutoDefault(true);
  Button2->setToolTip(QString::fromLatin1(text::kPlayTip));
  Button3->setToolTip(QString::fromLatin1(text::kClearListTip));
  Button4->setToolTip(TipWithKey(text::kLoadListTip, text::kLoadListKey));
  Button5->setToolTip(TipWithKey(text::kSaveListTip, text::kSaveListKey));
  Button6->setToolTip(TipWithKey(text::kHelpTip, text::kHelpKey));
  Button7->setToolTip(QString::fromLatin1(text::kAboutTip));

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kTick);

  feedReports_ = new FeedReports(this);
  // The dialogs first open in the game folder.
  OpenDialog1_.StartIn(QFile::decodeName(QByteArray::fromStdString(player_.game().path())));
  SaveDialog1_.StartIn(QFile::decodeName(QByteArray::fromStdString(player_.game().path())));

  setTabOrder(Button1, TreeView1);
  setTabOrder(TreeView1, ListBox1);
  setTabOrder(ListBox1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, Button4);
  setTabOrder(Button4, Button5);
  setTabOrder(Button5, Button6);
  setTabOrder(Button6, Button7);
  Button1->setFocus();
  PlaceControls();
}

// Each control to its handler, once; every handler runs through Route.
void TForm1::WireControls() {
  connect(Button1, &QPushButton::clicked, this, [this] { Route([this] { TreeView1DblClick(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { Route([this] { Button2Click(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { Route([this] { Button3Click(); }); });
  connect(Button4, &QPushButton::clicked, this, [this] { Route([this] { Button4Click(); }); });
  connect(Button5, &QPushButton::clicked, this, [this] { Route([this] { Button5Click(); }); });
  connect(Button6, &QPushButton::clicked, this, [this] { Route([this] { Button6Click(); }); });
  connect(Button7, &QPushButton::clicked, this, [this] { Route([this] { Button7Click(); }); });
  connect(Timer1, &QTimer::timeout, this, [this] { Route([this] { Timer1Timer(); }); });
  // The keys a desktop player's users reach for, each shown in its control's tool tip.
  const auto shortcut = [this](const char* key, auto handler) {
    auto* keys = new QShortcut(QKeySequence(QString::fromLatin1(key)), this);
    connect(keys, &QShortcut::activated, this, [this, handler] { Route(handler); });
  };
  shortcut(text::kHelpKey, [this] { Button6Click(); });
  shortcut(text::kLoadListKey, [this] { Button4Click(); });
  shortcut(text::kSaveListKey, [this] { Button5Click(); });
  shortcut(text::kExportListKey, [this] { listExport_->ExportList(); });

  mpris_ = new MprisService(player_, *this, [this](const std::optional<Failure>& failure) {
    Route([&] { Show(failure); });
  });
}

TForm1::~TForm1() = default;

template <typename Handler>
void TForm1::Route(Handler handler) {
  RunGuarded(this, handler);
  ShowState();
}

void TForm1::PlaceControls() {
  const int height = this->height();
  const int viewHeight = std::max(0, height - kViewTop);
  Panel1->setGeometry(0, 0, kPanelWidth, height);
  Panel2->setGeometry(width() - kPanelWidth, 0, kPanelWidth, height);
  TreeView1->setGeometry(0, kViewTop, kPanelWidth, viewHeight);
  ListBox1->setGeometry(0, kViewTop, kPanelWidth, viewHeight);
}

void TForm1::Show(const std::optional<Failure>& failure) {
  if (failure) ShowError(this, FailureText(*failure));
}

void TForm1::ShowState() {
  if (player_.StateChanges() != shownChanges_) {
    shownChanges_ = player_.StateChanges();
    // A pause is held by the media keys only: the window offers to go on with Play, and Stop
    // still comes with Clear list.
    const bool stopped = player_.State() == Transport::kStopped;
    Button2->setText(QString::fromLatin1(player_.Playing() ? text::kStop : text::kPlay));
    Button3->setText(QString::fromLatin1(stopped ? text::kClearList : text::kStopAndClearList));
    Button2->setToolTip(QString::fromLatin1(player_.Playing()  ? text::kStopTip
                                            : player_.Paused() ? text::kResumeTip
                                                               : text::kPlayTip));
    Button3->setToolTip(
        QString::fromLatin1(stopped ? text::kClearListTip : text::kStopAndClearListTip));
    FitCaption(Button2);
    FitCaption(Button3);
  }
  // Nothing is redrawn unless the entry heard, or its being paused, changed.
  if (const std::optional<int> heard = playlistModel_->MarkHeard())
    ListBox1->scrollTo(playlistModel_->index(*heard));
  if (mpris_ != nullptr) mpris_->Notice();
}

void TForm1::FormCreate() {
  const Library& library = player_.Scan();
  libraryModel_ = new LibraryModel(library, player_.game(), this);
  TreeView1->setModel(libraryModel_);
  // A list whose save the last run did not finish gets its former contents back.
  for (const Failure& kept : player_.RestoreInterruptedSaves()) Show(kept);
  if (library.NodeCount() < kMinimumLibraryNodes)
    ShowMessage(this, QString::fromLatin1(text::kNoMusicCaption),
                QString::fromLatin1(text::kNoMusicText));
}

void TForm1::FormClose() {
  Timer1->stop();
  feedReports_->Drop();
  player_.Shutdown();
}

void TForm1::TreeView1DblClick() {
  if (libraryModel_ == nullptr) return;
  const QModelIndexList selected = TreeView1->selectionModel()->selectedIndexes();
  if (selected.isEmpty()) return;
  const std::optional<LibraryNode> node = libraryModel_->NodeOf(selected.first());
  if (!node) return;
  const std::vector<Failure> failures = player_.Add(*node);
  playlistModel_->Sync();  // a name is listed even when its file cannot be opened
  if (failures.empty()) return;
  ShowError(this, AddedReportText(node->track.has_value(), failures));
}

void TForm1::Button2Click() {
  Show(player_.Carry(Command::kPlayStop));
}

void TForm1::Button3Click() {
  player_.Clear();
  playlistModel_->Sync();
  ForgetRowLayout(*ListBox1);  // as the engine gives back the list's memory
}

void TForm1::Button4Click() {
  // Stopped before the dialog, so playback stays stopped even when the dialog is cancelled.
  player_.Stop();
  ShowState();
  if (const std::optional<Failure> failure = RoomForADialog()) return Show(failure);
  const std::optional<std::string> path = OpenDialog1_.Choose();
  if (!path) return;
  ListRead read = ReadListShowingProgress(this, player_.game(), *path);
  for (const Failure& kept : read.kept) Show(kept);
  if (read.failure) return Show(read.failure);  // the list is as it was
  if (!read.loaded) return;                     // cancelled
  // Replace stops playback once more: the media keys may have started it during the read.
  const std::vector<Failure> failures = player_.Replace(std::move(*read.loaded));
  playlistModel_->Sync();
  ForgetRowLayout(*ListBox1);  // the former list's rows
  if (failures.empty()) return;
  ShowError(this, ReportText(Report::kNotOpened, failures));
}

void TForm1::Button5Click() {
  if (const std::optional<Failure> failure = RoomForADialog()) return Show(failure);
  const std::optional<std::string> path = SaveDialog1_.Choose();
  if (!path) return;
  Show(player_.Save(*path));
}

void TForm1::Button6Click() {
  ShowMessage(this, QString::fromLatin1(text::kHelpCaption), QString::fromLatin1(text::kHelpText));
}

void TForm1::Button7Click() {
  ShowMessage(this, QString::fromLatin1(text::kAboutCaption),
              QString::fromStdString(AboutText(ORVANE_VERSION)));
}

void TForm1::Timer1Timer() {
  TickReport tick = player_.Tick();
  setWindowTitle(
      QString::fromStdString(FormatCaption(kProgramName, tick.elapsedBytes, tick.totalBytes)));
  feedReports_->Collect(std::move(tick.skipped), std::move(tick.deviceLost));
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool modified =
      (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
  // A focused push button other than Button1 has taken Enter already; from anywhere else
  // Enter clicks the hidden default button.
  if (enter && !modified) {
    Button1->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The tree taking the keyboard focus with nothing selected selects its current node, or its
  // first: Add works on the selection, so Tab then Enter adds, as does Tab, Down, Enter.
  if (watched == TreeView1 && event->type() == QEvent::FocusIn &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
    SelectOnKeyboardFocus();
    return QWidget::eventFilter(watched, event);
  }
  if (watched != TreeView1->viewport()) return QWidget::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick)
    return QWidget::eventFilter(watched, event);
  const auto* mouse = static_cast<QMouseEvent*>(event);
  // A double-click of the primary button anywhere in the tree, empty space included, adds the
  // node then selected; the tree still gets the event, so a group opens or closes as well.
  if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton)
    Route([this] { TreeView1DblClick(); });
  // Qt's tree drops its selection when a click lands below the last node; ours keeps it, so
  // that such a click (the first half of a double-click) does not change what gets added.
  return !TreeView1->indexAt(mouse->position().toPoint()).isValid();
}

void TForm1::SelectOnKeyboardFocus() {
  QItemSelectionModel* selection = TreeView1->selectionModel();
  if (selection == nullptr || selection->hasSelection() || libraryModel_ == nullptr) return;
  QModelIndex node = TreeView1->currentIndex();
  if (!node.isValid()) node = libraryModel_->index(0, 0);
  if (node.isValid()) selection->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!listExport_->MayClose()) {
    event->ignore();
    return;
  }
  Route([this] { FormClose(); });
  event->accept();
}

void TForm1::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  // The sound device is opened and the icon read once the window has been drawn, so that
  // neither delays the window; a Play that comes earlier opens the device itself. A failure is
  // told only by Play.
  QTimer::singleShot(0, this, [this] {
    player_.BeginOpeningDevice();
    ShowDesktopIcon();
  });
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceControls();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (const QScreen* screen = this->screen())
    move(ApartPosition(screen->virtualGeometry(), frameGeometry().size(), others_));
}

}  // namespace orvane
