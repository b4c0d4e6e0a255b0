// The Win32 TForm1: its controls in the order of creation, the routing of every message to one
// handler, and the handlers, each a few calls into the engine.

#include "win32/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <new>
#include <utility>

#include "library/library_scan.h"
#include "platform/program_name.h"
#include "platform/wide_text.h"
#include "playback/player.h"
#include "playback/time_display.h"
#include "texts/app_texts.h"
#include "texts/failure_texts.h"
#include "texts/shown_text.h"
#include "win32/controls.h"
#include "win32/message_boxes.h"

namespace orvane {

namespace {

using wide_text::WideFromName;

constexpr wchar_t kFormClass[] = L"TForm1";

// The window's outer size; its width is fixed, its height free.
constexpr int kWidth = 468;
constexpr int kHeight = 332;
constexpr int kPanelWidth = 185;
constexpr int kViewTop = 24;  // the tree and the list sit below their panel's label
constexpr int kListItemHeight = 13;
constexpr int kTreeIndent = 19;

// The controls' identifiers: the buttons by their number, then the two views.
enum ControlId : int {
  kButton1 = 1,
  kButton2,
  kButton3,
  kButton4,
  kButton5,
  kButton6,
  kButton7,
  kTreeView1,
  kListBox1,
};
constexpr UINT_PTR kTimer1 = 1;

// A tree node's place in the library, kept in the node: the group in the high half, the track
// (counted from 1; 0 for the group itself) in the low half.
LPARAM NodeParam(std::size_t group, std::optional<std::size_t> track) {
  return static_cast<LPARAM>((static_cast<std::uint64_t>(group) << 32) | (track ? *track + 1 : 0));
}

LibraryNode NodeOf(LPARAM param) {
  const auto bits = static_cast<std::uint64_t>(param);
  LibraryNode node;
  node.group = static_cast<std::size_t>(bits >> 32);
  if ((bits & 0xffffffffu) != 0) node.track = static_cast<std::size_t>((bits & 0xffffffffu) - 1);
  return node;
}

// A path of ours ('/' between components) as the system names it.
std::wstring SystemPath(const std::string& path) {
  std::wstring wide = WideFromName(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

}  // namespace

TForm1::TForm1(Player& player, HINSTANCE instance)
    : player_(player),
      instance_(instance),
      // The dialogs first open in the game folder.
      OpenDialog1(win32::PlaylistDialog::Kind::kOpen, SystemPath(player.game().path())),
      SaveDialog1(win32::PlaylistDialog::Kind::kSave, SystemPath(player.game().path())) {
  RegisterClasses(instance);
  // WM_CREATE builds the controls (see FormProc).
  CreateWindowExW(0, kFormClass, WideFromName(FormatCaption(kProgramName, 0, 0)).c_str(),
                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, kWidth,
                  kHeight, nullptr, nullptr, instance, this);
  // The timer runs from here on, so its ticks go on behind the scan's warning box.
  Timer1 = SetTimer(form_, kTimer1, static_cast<UINT>(kTick.count()), nullptr);
  Route([this] { FormCreate(); });
}

// The window's class, in the button-face colour, with the program's icon; and the panels'.
void TForm1::RegisterClasses(HINSTANCE instance) {
  win32::RegisterPanelClass(instance);
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = FormProc;
  form.hInstance = instance;
  form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = kFormClass;
  form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  form.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
  RegisterClassExW(&form);
}

TForm1::~TForm1() {
  if (form_ != nullptr && IsWindow(form_)) DestroyWindow(form_);
}

void TForm1::BuildControls() {
  // In the order of creation. Button1 comes first and Panel1, made after it over the same
  // spot, lies above it: a default button the user never sees, there to take Enter.
  Button1 = win32::MakeButton(form_, fonts_, kButton1, "Add -->", 88, 48);

  Panel1 = win32::MakePanel(form_);
  SetWindowPos(Button1, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Label1 = win32::MakeLabel(Panel1, fonts_, "Orvane music files", 40, 81);
  TreeView1 = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                  TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                              0, kViewTop, kPanelWidth, 281, Panel1,
                              reinterpret_cast<HMENU>(kTreeView1), instance_, nullptr);
  SendMessageW(TreeView1, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Window()), FALSE);
  SendMessageW(TreeView1, TVM_SETINDENT, kTreeIndent, 0);

  Panel2 = win32::MakePanel(form_);
  Label2 = win32::MakeLabel(Panel2, fonts_, "Play list", 72, 35);
  ListBox1 = CreateWindowExW(
      WS_EX_CLIENTEDGE, L"LISTBOX", L"",
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, 0,
      kViewTop, kPanelWidth, 281, Panel2, reinterpret_cast<HMENU>(kListBox1), instance_, nullptr);
  SendMessageW(ListBox1, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Window()), FALSE);
  SendMessageW(ListBox1, LB_SETITEMHEIGHT, 0, kListItemHeight);

  Button2 = win32::MakeButton(form_, fonts_, kButton2, text::kPlay, 192, 40);
  Button3 = win32::MakeButton(form_, fonts_, kButton3, text::kClearList, 192, 80);
  Button4 = win32::MakeButton(form_, fonts_, kButton4, "Load list...", 192, 120);
  Button5 = win32::MakeButton(form_, fonts_, kButton5, "Save list...", 192, 160);
  Button6 = win32::MakeButton(form_, fonts_, kButton6, "Help...", 192, 200);
  Button7 = win32::MakeButton(form_, fonts_, kButton7, "About...", 192, 240);
  PlaceControls();
}

// Both panels span the client area's height, one on each edge; the tree and the list grow and
// shrink with it.
void TForm1::PlaceControls() {
  if (Panel1 == nullptr || Panel2 == nullptr) return;
  RECT client{};
  GetClientRect(form_, &client);
  const int height = client.bottom;
  const int viewHeight = std::max(0, height - kViewTop);
  MoveWindow(Panel1, 0, 0, kPanelWidth, height, TRUE);
  MoveWindow(Panel2, client.right - kPanelWidth, 0, kPanelWidth, height, TRUE);
  MoveWindow(TreeView1, 0, kViewTop, kPanelWidth, viewHeight, TRUE);
  MoveWindow(ListBox1, 0, kViewTop, kPanelWidth, viewHeight, TRUE);
}

void TForm1::Show(int showCommand) {
  // Centred on the desktop, the area of all monitors, never above or left of its corner.
  RECT outer{};
  GetWindowRect(form_, &outer);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN) +
                   std::max(0, (GetSystemMetrics(SM_CXVIRTUALSCREEN) - width) / 2);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN) +
                  std::max(0, (GetSystemMetrics(SM_CYVIRTUALSCREEN) - height) / 2);
  SetWindowPos(form_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(form_, showCommand);
  UpdateWindow(form_);
  if (drawn_) return;
  drawn_ = true;
  // The sound device is opened once the window has been drawn, so that it does not delay the
  // window; a failure is told only by Play.
  Route([this] { player_.BeginOpeningDevice(); });
}

template <typename Handler>
void TForm1::Route(Handler handler) {
  std::optional<std::string> failure;
  try {
    handler();
  } catch (const std::bad_alloc&) {
    failure = kOutOfMemoryText;
  } catch (const std::exception& e) {
    failure = e.what();  // a FileError's text is its code's
  } catch (...) {
    failure = "Unexpected error";
  }
  // The box runs outside the catch, so nothing of the handler is still on the way out.
  if (failure) Boxed(win32::ShowError, *failure);
  ShowState();
}

void TForm1::Boxed(void (*show)(HWND, const std::string&), const std::string& text) {
  ++boxesOpen_;
  show(form_, text);
  --boxesOpen_;
}

void TForm1::BoxedMessage(const std::string& caption, const std::string& text) {
  ++boxesOpen_;
  win32::ShowMessage(form_, caption, text);
  --boxesOpen_;
}

void TForm1::Show(const std::optional<Failure>& failure) {
  if (failure) Boxed(win32::ShowError, FailureText(*failure));
}

void TForm1::ShowState() {
  if (player_.StateChanges() == shownChanges_ || Button2 == nullptr) return;
  shownChanges_ = player_.StateChanges();
  // A pause is held by the engine's other callers only: the window offers to go on with Play,
  // and Stop still comes with Clear list.
  const bool stopped = player_.State() == Transport::kStopped;
  win32::SetCaption(Button2, fonts_, player_.Playing() ? text::kStop : text::kPlay);
  win32::SetCaption(Button3, fonts_, stopped ? text::kClearList : text::kStopAndClearList);
}

void TForm1::SyncList() {
  const std::vector<TrackName>& names = player_.List();
  if (shownGeneration_ != player_.ListGeneration()) {
    shownGeneration_ = player_.ListGeneration();
    shownEntries_ = 0;
    SendMessageW(ListBox1, LB_RESETCONTENT, 0, 0);
  }
  if (names.size() <= shownEntries_) return;
  SendMessageW(ListBox1, WM_SETREDRAW, FALSE, 0);
  SendMessageW(ListBox1, LB_INITSTORAGE, names.size() - shownEntries_, 0);
  for (; shownEntries_ < names.size(); ++shownEntries_)
    SendMessageW(ListBox1, LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(WideFromName(NameForList(names[shownEntries_])).c_str()));
  SendMessageW(ListBox1, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(ListBox1, nullptr, TRUE);
}

void TForm1::FillTree() {
  const Library& library = player_.library();
  SendMessageW(TreeView1, WM_SETREDRAW, FALSE, 0);
  for (std::size_t group = 0; group < library.groups.size(); ++group) {
    const std::wstring groupText = WideFromName(NameForList(library.groups[group].name));
    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<wchar_t*>(groupText.c_str());
    insert.item.lParam = NodeParam(group, std::nullopt);
    auto* groupItem = reinterpret_cast<HTREEITEM>(
        SendMessageW(TreeView1, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    const std::vector<TrackName>& tracks = library.groups[group].tracks;
    for (std::size_t track = 0; track < tracks.size(); ++track) {
      const std::wstring trackText = WideFromName(NameForList(tracks[track]));
      insert.hParent = groupItem;
      insert.item.pszText = const_cast<wchar_t*>(trackText.c_str());
      insert.item.lParam = NodeParam(group, track);
      SendMessageW(TreeView1, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
    }
  }
  SendMessageW(TreeView1, WM_SETREDRAW, TRUE, 0);
}

void TForm1::ReportFeed(std::vector<Failure> skipped, std::optional<Failure> deviceLost) {
  unreported_.insert(unreported_.end(), std::make_move_iterator(skipped.begin()),
                     std::make_move_iterator(skipped.end()));
  if (deviceLost) deviceLost_ = std::move(deviceLost);
  // A box is open (this report's, or any other): the ticks behind it keep collecting, and what
  // they found is told once it has closed.
  if (boxesOpen_ > 0) return;
  while (!closed_ && (deviceLost_ || !unreported_.empty())) {
    if (deviceLost_) {
      const Failure lost = std::move(*deviceLost_);
      deviceLost_.reset();
      Boxed(win32::ShowError, FailureText(lost));
      continue;
    }
    std::vector<Failure> shown;
    shown.swap(unreported_);
    Boxed(win32::ShowError, ReportText(Report::kSkipped, shown));
  }
}

void TForm1::FormCreate() {
  const Library& library = player_.Scan();
  FillTree();
  if (library.NodeCount() < kMinimumLibraryNodes)
    BoxedMessage(text::kNoMusicCaption, text::kNoMusicText);
}

void TForm1::FormClose() {
  closed_ = true;
  if (Timer1 != 0) KillTimer(form_, Timer1);
  Timer1 = 0;
  unreported_.clear();
  deviceLost_.reset();
  player_.Shutdown();
}

void TForm1::TreeView1DblClick() {
  auto* selected =
      reinterpret_cast<HTREEITEM>(SendMessageW(TreeView1, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (selected == nullptr) return;
  TVITEMW item{};
  item.mask = TVIF_PARAM;
  item.hItem = selected;
  if (!SendMessageW(TreeView1, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return;
  const LibraryNode node = NodeOf(item.lParam);
  const std::vector<Failure> failures = player_.Add(node);
  SyncList();  // a name is listed even when its file cannot be opened
  if (failures.empty()) return;
  Boxed(win32::ShowError, AddedReportText(node.track.has_value(), failures));
}

void TForm1::Button2Click() {
  Show(player_.Carry(Command::kPlayStop));
}

void TForm1::Button3Click() {
  player_.Clear();
  SyncList();
}

void TForm1::Button4Click() {
  // Stopped before the dialog, so playback stays stopped even when the dialog is cancelled.
  player_.Stop();
  ShowState();
  ++boxesOpen_;
  const std::optional<std::string> path = OpenDialog1.Choose(form_);
  --boxesOpen_;
  if (!path) return;
  const std::vector<Failure> failures = player_.Load(*path);
  SyncList();
  if (failures.empty()) return;
  // A failure with no name is the list file's own: the list is as it was.
  if (failures.front().name.empty()) return Show(failures.front());
  Boxed(win32::ShowError, ReportText(Report::kNotOpened, failures));
}

void TForm1::Button5Click() {
  ++boxesOpen_;
  const std::optional<std::string> path = SaveDialog1.Choose(form_);
  --boxesOpen_;
  if (!path) return;
  Show(player_.Save(*path));
}

void TForm1::Button6Click() {
  BoxedMessage(text::kHelpCaption, text::kHelpText);
}

void TForm1::Button7Click() {
  BoxedMessage(text::kAboutCaption, AboutText(ORVANE_VERSION));
}

void TForm1::Timer1Timer() {
  TickReport tick = player_.Tick();
  SetWindowTextW(
      form_, WideFromName(FormatCaption(kProgramName, tick.elapsedBytes, tick.totalBytes)).c_str());
  ReportFeed(std::move(tick.skipped), std::move(tick.deviceLost));
}

bool TForm1::TakeKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || closed_) return false;
  if (message.hwnd != form_ && !IsChild(form_, message.hwnd)) return false;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const bool alt = GetKeyState(VK_MENU) < 0;
  if (message.wParam == VK_TAB && !control && !alt) {
    const HWND order[] = {Button1, TreeView1, ListBox1, Button2, Button3,
                          Button4, Button5,   Button6,  Button7};
    const int count = static_cast<int>(std::size(order));
    const HWND focus = GetFocus();
    int at = static_cast<int>(std::find(std::begin(order), std::end(order), focus) - order);
    if (at == count) at = shift ? 0 : count - 1;
    const HWND next = order[(at + (shift ? count - 1 : 1)) % count];
    // The tree taking the focus with nothing selected selects its first node: Add works on the
    // selection, so Tab then Enter adds, as does Tab, Down, Enter.
    if (next == TreeView1 && SendMessageW(TreeView1, TVM_GETNEXTITEM, TVGN_CARET, 0) == 0) {
      const LRESULT first = SendMessageW(TreeView1, TVM_GETNEXTITEM, TVGN_ROOT, 0);
      if (first != 0) SendMessageW(TreeView1, TVM_SELECTITEM, TVGN_CARET, first);
    }
    SetFocus(next);
    return true;
  }
  if (message.wParam != VK_RETURN) return false;
  // Shift, Ctrl or Alt with Enter adds nothing (Alt+Enter comes as a system key, never here).
  if (shift || control || alt) return true;
  const HWND focus = GetFocus();
  for (HWND button : {Button2, Button3, Button4, Button5, Button6, Button7})
    if (focus == button) {
      SendMessageW(button, BM_CLICK, 0, 0);
      return true;
    }
  // From anywhere else Enter clicks the hidden default button, leaving the focus where it is.
  SendMessageW(form_, WM_COMMAND, MAKEWPARAM(kButton1, BN_CLICKED),
               reinterpret_cast<LPARAM>(Button1));
  return true;
}

LRESULT CALLBACK TForm1::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->form_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return form->OnMessage(message, wParam, lParam);
}

LRESULT TForm1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      BuildControls();
      return 0;
    case WM_TIMER:
      if (wParam == kTimer1 && !closed_) Route([this] { Timer1Timer(); });
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED || closed_) break;
      switch (LOWORD(wParam)) {
        case kButton1:
          Route([this] { TreeView1DblClick(); });
          return 0;
        case kButton2:
          Route([this] { Button2Click(); });
          return 0;
        case kButton3:
          Route([this] { Button3Click(); });
          return 0;
        case kButton4:
          Route([this] { Button4Click(); });
          return 0;
        case kButton5:
          Route([this] { Button5Click(); });
          return 0;
        case kButton6:
          Route([this] { Button6Click(); });
          return 0;
        case kButton7:
          Route([this] { Button7Click(); });
          return 0;
      }
      break;
    case WM_NOTIFY: {
      // A double-click anywhere in the tree, empty space included, adds the node then
      // selected; the tree goes on to open or close a group as well.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom == TreeView1 && header->code == NM_DBLCLK && !closed_)
        Route([this] { TreeView1DblClick(); });
      return 0;
    }
    case WM_GETMINMAXINFO: {
      // Every change of width, by dragging or by maximising, ends at the layout's width.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize.x = kWidth;
      limits->ptMaxTrackSize.x = kWidth;
      limits->ptMaxSize.x = kWidth;
      return 0;
    }
    case WM_SIZE:
      PlaceControls();
      return 0;
    case WM_ACTIVATE:
      // The focus goes back where it was when the window is active again; the first time, to
      // Button1, the first control in tab order.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(form_, focus)) focus_ = focus;
      } else {
        SetFocus(focus_ != nullptr ? focus_ : Button1);
      }
      return 0;
    case WM_CLOSE:
      Route([this] { FormClose(); });
      DestroyWindow(form_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(form_, message, wParam, lParam);
}

}  // namespace orvane
