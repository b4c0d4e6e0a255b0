#pragma once
// The player's one window on Windows, on the plain Win32 API and the common controls. It builds
// its controls, routes every user action and every tick to a verb of the player engine, and
// derives what it shows (the captions, the list, the clock) from the engine's state, as the Qt
// window does on Linux. The window owns no state of the player's.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "win32/controls.h"
#include "win32/playlist_dialog.h"

namespace orvane {

class Player;

class TForm1 {
 public:
  // Creates the window and its controls, starts the timer and runs FormCreate (the library
  // scan, and the warning box when too little was found), all before the window is shown.
  TForm1(Player& player, HINSTANCE instance);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return form_; }

  // Shows the window centred on the desktop; once it has been drawn, the sound device is begun
  // opening (Play opens it too, should it come first).
  void Show(int showCommand);

  // The message loop's keys, before a message is dispatched: Tab and Shift+Tab move the focus
  // in the layout's tab order, and Enter clicks the focused push button, or else the hidden
  // default button. True when the key was taken.
  bool TakeKey(const MSG& message);

  // The handlers, each run through Route.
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

 private:
  static void RegisterClasses(HINSTANCE instance);
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // The controls, in the order of creation, with their places and captions.
  void BuildControls();
  void PlaceControls();
  void FillTree();
  // Runs one handler; whatever ends it is shown in the error box. Then the captions follow the
  // engine's state.
  template <typename Handler>
  void Route(Handler handler);
  // The buttons' captions from the engine's transport state, after every handler and tick.
  void ShowState();
  // The list control follows the engine's list: a new list is shown afresh, a longer one gets
  // the entries appended.
  void SyncList();
  // The one place a failure of a verb is shown.
  void Show(const std::optional<Failure>& failure);
  // A box of the window's: while one is open, failures of the feed wait.
  void Boxed(void (*show)(HWND, const std::string&), const std::string& text);
  void BoxedMessage(const std::string& caption, const std::string& text);
  // Failures of the feed, never a box over a box: while one is open, later failures wait and
  // are told together once it has closed.
  void ReportFeed(std::vector<Failure> skipped, std::optional<Failure> deviceLost);

  Player& player_;
  HINSTANCE instance_;
  win32::WindowFonts fonts_;
  HWND form_ = nullptr;

  HWND Button1 = nullptr;
  HWND Panel1 = nullptr;
  HWND Label1 = nullptr;
  HWND TreeView1 = nullptr;
  HWND Panel2 = nullptr;
  HWND Label2 = nullptr;
  HWND ListBox1 = nullptr;
  HWND Button2 = nullptr;
  HWND Button3 = nullptr;
  HWND Button4 = nullptr;
  HWND Button5 = nullptr;
  HWND Button6 = nullptr;
  HWND Button7 = nullptr;
  UINT_PTR Timer1 = 0;
  win32::PlaylistDialog OpenDialog1;
  win32::PlaylistDialog SaveDialog1;

  std::uint64_t shownChanges_ = ~std::uint64_t{0};  // the state changes the captions show
  std::uint64_t shownGeneration_ = 0;               // the list the list control shows
  std::size_t shownEntries_ = 0;
  HWND focus_ = nullptr;  // where the focus goes back to when the window is active again
  int boxesOpen_ = 0;
  std::vector<Failure> unreported_;
  std::optional<Failure> deviceLost_;
  bool drawn_ = false;
  bool closed_ = false;
};

}  // namespace orvane
