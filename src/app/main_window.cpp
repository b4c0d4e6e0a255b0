#include "app/main_window.h"

#include <algorithm>
#include <stdexcept>

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

#include "app/app_texts.h"
#include "app/error_display.h"
#include "app/failure_texts.h"
#include "app/message_box.h"
#include "app/shown_name.h"
#include "library/library_scan.h"
#include "playback/program_name.h"
#include "playback/time_display.h"
#include "playlist/playlist_file.h"

namespace orvane {

namespace {

constexpr int kClientWidth = 460;
constexpr int kClientHeight = 305;
constexpr int kPanelWidth = 185;
constexpr int kViewTop = 24;  // the tree and the list sit below their panel's label
constexpr int kListItemHeight = 13;

TrackName NameBytes(const QTreeWidgetItem* node) {
  return node->data(0, kNameBytesRole).toByteArray().toStdString();
}

// Every entry of the play list is one fixed-height row.
class FixedRowHeight : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kListItemHeight);
    return size;
  }
};

// The buttons keep their size whatever the font; a caption that would not fit (a fallback font
// is wider than the window's own) is drawn narrower rather than cut off.
void FitCaption(QPushButton* button) {
  button->setFont(QFont());  // the window's font, to start from
  QStyleOptionButton option;
  option.initFrom(button);
  option.rect = button->rect();
  const int room =
      button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width() - 4;
  const int needed = button->fontMetrics().horizontalAdvance(button->text());
  if (needed <= room || needed <= 0) return;
  QFont narrower = button->font();
  narrower.setStretch(std::max(50, room * 100 / needed));
  button->setFont(narrower);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int left, int top) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(left, top, 75, 25);
  FitCaption(button);
  return button;
}

// A label is as big as its text, from its place on: in the window's own font the captions
// measure 81 x 13 and 35 x 13, and a wider fallback font must not cut them off.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QPoint place) {
  auto* label = new QLabel(QString::fromLatin1(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(place);
  label->adjustSize();
  return label;
}

QFrame* MakePanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::NoFrame);
  return panel;
}

QFont WindowFont() {
  QFont font;
  // The window's font where it exists, else the closest sans-serif faces of a Linux desktop.
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                    QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

// Clears a flag when the scope ends, however it ends.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

QPoint CentredPosition(const QRect& desktop, const QSize& outer) {
  return {desktop.left() + std::max(0, (desktop.width() - outer.width()) / 2),
          desktop.top() + std::max(0, (desktop.height() - outer.height()) / 2)};
}

TForm1::TForm1(PlayerState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromStdString(FormatCaption(0, 0)));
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

  Panel1 = MakePanel(this, "Panel1");
  Label1 = MakeLabel(Panel1, "Label1", "Orvane music files", QPoint(40, 0));
  TreeView1 = new QTreeWidget(Panel1);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setColumnCount(1);
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(19);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  TreeView1->viewport()->installEventFilter(this);

  Panel2 = MakePanel(this, "Panel2");
  Label2 = MakeLabel(Panel2, "Label2", "Play list", QPoint(72, 0));
  ListBox1 = new QListWidget(Panel2);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setSortingEnabled(false);
  ListBox1->setUniformItemSizes(true);
  ListBox1->setItemDelegate(new FixedRowHeight(ListBox1));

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

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(100);

  OpenDialog1_.emplace(this, QFileDialog::AcceptOpen, QStringLiteral("OpenDialog1"));
  SaveDialog1_.emplace(this, QFileDialog::AcceptSave, QStringLiteral("SaveDialog1"));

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

  connect(Button1, &QPushButton::clicked, this, [this] { Route([this] { TreeView1DblClick(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { Route([this] { Button2Click(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { Route([this] { Button3Click(); }); });
  connect(Button4, &QPushButton::clicked, this, [this] { Route([this] { Button4Click(); }); });
  connect(Button5, &QPushButton::clicked, this, [this] { Route([this] { Button5Click(); }); });
  connect(Button6, &QPushButton::clicked, this, [this] { Route([this] { Button6Click(); }); });
  connect(Button7, &QPushButton::clicked, this, [this] { Route([this] { Button7Click(); }); });
  connect(Timer1, &QTimer::timeout, this, [this] { Route([this] { Timer1Timer(); }); });

  // The timer runs from here on, so its ticks go on behind the scan's warning box.
  Timer1->start();
  Route([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

template <typename Handler>
void TForm1::Route(Handler handler) {
  RunGuarded(this, handler);
}

void TForm1::PlaceControls() {
  const int height = this->height();
  const int viewHeight = std::max(0, height - kViewTop);
  Panel1->setGeometry(0, 0, kPanelWidth, height);
  Panel2->setGeometry(width() - kPanelWidth, 0, kPanelWidth, height);
  TreeView1->setGeometry(0, kViewTop, kPanelWidth, viewHeight);
  ListBox1->setGeometry(0, kViewTop, kPanelWidth, viewHeight);
}

void TForm1::FormCreate() {
  const Library library = ScanLibrary(state_.game);
  FillTree(library);
  if (library.NodeCount() < kMinimumLibraryNodes)
    ShowMessage(this, QString::fromLatin1(text::kNoMusicCaption),
                QString::fromLatin1(text::kNoMusicText));
}

void TForm1::FillTree(const Library& library) {
  QList<QTreeWidgetItem*> groups;
  groups.reserve(static_cast<qsizetype>(library.groups.size()));
  for (const LibraryGroup& group : library.groups) {
    auto* groupNode = new QTreeWidgetItem(QStringList{ShownName(group.name)});
    groupNode->setData(0, kNameBytesRole, QByteArray::fromStdString(group.name));
    for (const TrackName& track : group.tracks) {
      auto* trackNode = new QTreeWidgetItem(groupNode, QStringList{ShownName(track)});
      trackNode->setData(0, kNameBytesRole, QByteArray::fromStdString(track));
    }
    groups.append(groupNode);
  }
  TreeView1->addTopLevelItems(groups);
}

void TForm1::FormClose() {
  Timer1->stop();
  unreportedFeedFailures_.clear();
  if (state_.feeder.Playing) StopPlayback(state_.feeder, state_.device);
  state_.device.Close();
}

void TForm1::TreeView1DblClick() {
  const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
  if (selected.isEmpty()) return;
  const QTreeWidgetItem* node = selected.first();
  if (node->parent() != nullptr) {
    AddPlaylistItem(NameBytes(node));
    return;
  }
  std::vector<TrackName> children;
  children.reserve(static_cast<std::size_t>(node->childCount()));
  for (int i = 0; i < node->childCount(); ++i) children.push_back(NameBytes(node->child(i)));
  // The first track that cannot be opened ends the group's additions.
  AddAndShow([&] { AddGroup(state_.playlist, state_.game, NameBytes(node), children); });
}

void TForm1::AddPlaylistItem(const TrackName& name) {
  AddAndShow([&] { orvane::AddPlaylistItem(state_.playlist, state_.game, name); });
}

void TForm1::AddAndShow(const std::function<void()>& add) {
  // A name is listed even when its file cannot be opened.
  try {
    add();
  } catch (...) {
    ShowNewEntries();
    throw;
  }
  ShowNewEntries();
}

void TForm1::ShowNewEntries() {
  const auto& names = state_.playlist.names;
  for (std::size_t i = static_cast<std::size_t>(ListBox1->count()); i < names.size(); ++i)
    ListBox1->addItem(ShownName(names[i]));
}

void TForm1::ShowWholePlaylist() {
  ListBox1->clear();
  ShowNewEntries();
}

void TForm1::ShowPlaying(bool playing) {
  Button2->setText(QString::fromLatin1(playing ? text::kStop : text::kPlay));
  Button3->setText(QString::fromLatin1(playing ? text::kStopAndClearList : text::kClearList));
  FitCaption(Button2);
  FitCaption(Button3);
}

void TForm1::Button2Click() {
  if (state_.feeder.Playing) {
    StopPlayback(state_.feeder, state_.device);
    ShowPlaying(false);
    return;
  }
  // Without a device nothing could be heard: one more try, else say why and stay stopped.
  if (!state_.device.Open()) throw std::runtime_error(DeviceFailureText(state_.device.LastError()));
  StartPlayback(state_.feeder);
  ShowPlaying(true);
}

void TForm1::Button3Click() {
  if (state_.feeder.Playing) Button2Click();
  ListBox1->clear();
  state_.playlist.Clear();
}

void TForm1::Button4Click() {
  // Stopped before the dialog, so playback stays stopped even when the dialog is cancelled.
  if (state_.feeder.Playing) Button2Click();
  const std::optional<std::string> path = OpenDialog1_->Choose();
  if (!path) return;
  // The file is read whole before the list is touched: a list that cannot be read leaves the
  // current one as it was.
  const AddFailures failures = LoadPlaylistFile(state_.playlist, state_.game, *path);
  ShowWholePlaylist();
  if (failures.count > 0) throw std::runtime_error(LoadFailureText(failures));
}

void TForm1::Button5Click() {
  const std::optional<std::string> path = SaveDialog1_->Choose();
  if (!path) return;
  WritePlaylistFile(*path, state_.playlist.names);
}

void TForm1::Button6Click() {
  ShowMessage(this, QString::fromLatin1(text::kHelpCaption), QString::fromLatin1(text::kHelpText));
}

void TForm1::Button7Click() {
  ShowMessage(this, QString::fromLatin1(text::kAboutCaption),
              QString::fromLatin1(kProgramName) +
                  QStringLiteral("\r\rVersion " ORVANE_VERSION "\r\r") +
                  QString::fromLatin1(text::kAboutLine));
}

void TForm1::Timer1Timer() {
  setWindowTitle(
      QString::fromStdString(FormatCaption(state_.device.Position(), state_.playlist.TotalBytes)));
  const std::vector<FeedFailure> failures =
      FeedStep(state_.feeder, state_.playlist.names, state_.game, state_.device);
  unreportedFeedFailures_.insert(unreportedFeedFailures_.end(), failures.begin(), failures.end());
  // Never a box over a box: while one is open (a report, another message, a file dialog) the
  // failures wait and are told together once it has closed. The report is shown from an event
  // of its own, not from inside this tick: Qt does not run a timer's handler again while it
  // is still running, so a box opened here would stop the ticks, and the music, behind it.
  if (unreportedFeedFailures_.empty() || feedReportDue_ || feedReportOpen_ ||
      QApplication::activeModalWidget() != nullptr)
    return;
  feedReportDue_ = true;
  QMetaObject::invokeMethod(
      this, [this] { Route([this] { ReportFeedFailures(); }); }, Qt::QueuedConnection);
}

void TForm1::ReportFeedFailures() {
  feedReportDue_ = false;
  if (!isVisible()) return;  // nothing is told once the window has closed
  // A box or dialog opened after the report was sent: the failures wait, and a tick sends
  // the report again once it has closed.
  if (feedReportOpen_ || QApplication::activeModalWidget() != nullptr) return;
  FlagScope open(feedReportOpen_);
  while (!unreportedFeedFailures_.empty()) {
    std::vector<FeedFailure> shown;
    shown.swap(unreportedFeedFailures_);
    ShowError(this, FeedFailureText(shown));
  }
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
  return TreeView1->itemAt(mouse->position().toPoint()) == nullptr;
}

void TForm1::closeEvent(QCloseEvent* event) {
  Route([this] { FormClose(); });
  event->accept();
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
    move(CentredPosition(screen->virtualGeometry(), frameGeometry().size()));
}

}  // namespace orvane
