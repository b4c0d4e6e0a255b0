// What the Win32 window tests read of the player's window and boxes from outside, as another
// program of the same Wine prefix and display: the texts of a window and its controls, the
// library tree and the play list. It also writes the identified tracks of a game folder and
// compares a recording with them (support/identified_tracks.h), so the tests need no program
// of their own on the Linux side.
//
//   window_probe texts TITLE            the texts of the top-level window TITLE's controls (TForm1:
//                                       the player's window, whatever its caption)
//   window_probe tree                   the player's tree: groups, and each track indented
//   window_probe scan GAME              the same as the system's directory search lists GAME's
//                                       Music folder, in the order it gives
//   window_probe list                   the player's play list, one entry a line
//   window_probe size W H | maximize    asks the player's window for that outer size, or to
//                                       maximise, as the system's own sizing does
//   window_probe geometry               the window's outer width and height, the tree's and the
//                                       list's height
//   window_probe write GAME NAME ID BYTES
//   window_probe check RECORDING complete|stopped ID:BYTES...

// The system's headers after windows.h, which they build on.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/identified_tracks.h"

namespace {

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

std::wstring Wide(const std::string& bytes) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size);
  return wide;
}

std::wstring TextOf(HWND window) {
  wchar_t text[4096] = {};
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, nullptr);
  return text;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  const std::string text = Utf8(TextOf(child));
  if (!text.empty()) std::printf("%s\n", text.c_str());
  return TRUE;
}

HWND Child(HWND parent, const wchar_t* className) {
  struct Search {
    const wchar_t* className;
    HWND found;
  } search{className, nullptr};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM param) -> BOOL {
        auto* search = reinterpret_cast<Search*>(param);
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        if (lstrcmpiW(name, search->className) != 0) return TRUE;
        search->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The tree's item texts live in the player's memory: each is read through a buffer made there.
class RemoteBuffer {
 public:
  explicit RemoteBuffer(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_ != nullptr)
      memory_ = VirtualAllocEx(process_, nullptr, kSize, MEM_COMMIT, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (memory_ != nullptr) VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    if (process_ != nullptr) CloseHandle(process_);
  }
  bool Ok() const { return memory_ != nullptr; }

  std::wstring ItemText(HWND tree, HTREEITEM item) {
    auto* remoteItem = static_cast<TVITEMW*>(memory_);
    auto* remoteText = reinterpret_cast<wchar_t*>(static_cast<char*>(memory_) + 256);
    TVITEMW local{};
    local.mask = TVIF_TEXT;
    local.hItem = item;
    local.pszText = remoteText;
    local.cchTextMax = kTextChars;
    WriteProcessMemory(process_, remoteItem, &local, sizeof local, nullptr);
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remoteItem));
    std::vector<wchar_t> text(kTextChars + 1, L'\0');
    ReadProcessMemory(process_, remoteText, text.data(), kTextChars * sizeof(wchar_t), nullptr);
    return text.data();
  }

 private:
  static constexpr SIZE_T kTextChars = 1024;
  static constexpr SIZE_T kSize = 256 + (kTextChars + 1) * sizeof(wchar_t);
  HANDLE process_ = nullptr;
  void* memory_ = nullptr;
};

HTREEITEM Next(HWND tree, UINT which, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_GETNEXTITEM, which, reinterpret_cast<LPARAM>(item)));
}

int PrintTree(HWND form) {
  HWND tree = Child(form, WC_TREEVIEWW);
  if (tree == nullptr) return std::fprintf(stderr, "no tree\n"), 1;
  RemoteBuffer buffer(tree);
  if (!buffer.Ok()) return std::fprintf(stderr, "cannot reach the player's memory\n"), 1;
  for (HTREEITEM group = Next(tree, TVGN_ROOT, nullptr); group != nullptr;
       group = Next(tree, TVGN_NEXT, group)) {
    std::printf("%s\n", Utf8(buffer.ItemText(tree, group)).c_str());
    for (HTREEITEM track = Next(tree, TVGN_CHILD, group); track != nullptr;
         track = Next(tree, TVGN_NEXT, track))
      std::printf("  %s\n", Utf8(buffer.ItemText(tree, track)).c_str());
  }
  return 0;
}

int PrintList(HWND form) {
  HWND list = Child(form, L"ListBox");
  if (list == nullptr) return std::fprintf(stderr, "no list\n"), 1;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.size() - 1);
    std::printf("%s\n", Utf8(text).c_str());
  }
  return 0;
}

// Each entry of `pattern` as FindFirstFileW and FindNextFileW give them, with its attributes.
std::vector<WIN32_FIND_DATAW> Entries(const std::wstring& pattern) {
  std::vector<WIN32_FIND_DATAW> entries;
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do entries.push_back(entry);
  while (FindNextFileW(search, &entry));
  FindClose(search);
  return entries;
}

int PrintScan(const std::wstring& game) {
  const std::wstring music = game + L"\\Music\\";
  for (const WIN32_FIND_DATAW& group : Entries(music + L"*.*")) {
    const std::wstring name = group.cFileName;
    if ((group.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || name == L"." || name == L"..")
      continue;
    std::printf("%s\n", Utf8(name).c_str());
    for (const WIN32_FIND_DATAW& track : Entries(music + name + L"\\*.raw"))
      if ((track.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        std::printf(
            "  %s\n",
            Utf8(std::wstring(track.cFileName).substr(0, std::wstring(track.cFileName).size() - 4))
                .c_str());
  }
  return 0;
}

// "7:120000 8:88202" as the list of tracks it stands for.
std::vector<orvane::test::IdentifiedTrack> Tracks(int count, char** entries) {
  std::vector<orvane::test::IdentifiedTrack> tracks;
  for (int i = 0; i < count; ++i) {
    const std::string entry = entries[i];
    const std::size_t colon = entry.find(':');
    tracks.push_back({std::atoi(entry.substr(0, colon).c_str()),
                      std::strtoull(entry.substr(colon + 1).c_str(), nullptr, 10)});
  }
  return tracks;
}

int Check(const std::string& recording, const std::string& end, int count, char** entries) {
  using namespace orvane::test;
  const std::string captured = ReadBinaryFile(recording);
  const std::vector<IdentifiedTrack> tracks = Tracks(count, entries);
  const StreamCheck check = CheckIdentifiedStream(
      captured, tracks, end == "stopped" ? StreamEnd::kMayStopEarly : StreamEnd::kComplete);
  std::printf("frames %llu matched %llu leading-silence %llu\n",
              static_cast<unsigned long long>(captured.size() / 4),
              static_cast<unsigned long long>(check.matchedFrames),
              static_cast<unsigned long long>(check.leadingSilence));
  for (const BoundaryReport& boundary : MeasureBoundaries(captured, tracks))
    std::printf("boundary %zu inserted %lld lost %lld\n", boundary.index,
                static_cast<long long>(boundary.insertedFrames),
                static_cast<long long>(boundary.lostFrames));
  for (const IdentifiedTrack& track : tracks)
    if (const std::optional<HeardFrame> last = LastHeardFrameOf(captured, track.id))
      std::printf("last %d %llu\n", track.id, static_cast<unsigned long long>(last->captureEnd));
  if (!check.ok) std::printf("mismatch: %s\n", check.failure.c_str());
  return check.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "texts" && argc == 3) {
    const std::string title = argv[2];
    HWND window = title == "TForm1" ? FindWindowW(L"TForm1", nullptr)
                                    : FindWindowW(nullptr, Wide(title).c_str());
    if (window == nullptr) return std::fprintf(stderr, "no window '%s'\n", argv[2]), 1;
    EnumChildWindows(window, PrintChild, 0);
    return 0;
  }
  if ((command == "tree" || command == "list") && argc == 2) {
    HWND form = FindWindowW(L"TForm1", nullptr);
    if (form == nullptr) return std::fprintf(stderr, "no player window\n"), 1;
    return command == "tree" ? PrintTree(form) : PrintList(form);
  }
  if (command == "scan" && argc == 3) return PrintScan(Wide(argv[2]));
  if ((command == "size" && argc == 4) || (command == "maximize" && argc == 2) ||
      (command == "geometry" && argc == 2)) {
    HWND form = FindWindowW(L"TForm1", nullptr);
    if (form == nullptr) return std::fprintf(stderr, "no player window\n"), 1;
    if (command == "size")
      SetWindowPos(form, nullptr, 0, 0, std::atoi(argv[2]), std::atoi(argv[3]),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (command == "maximize") ShowWindow(form, SW_MAXIMIZE);
    if (command != "geometry") return 0;
    RECT outer{}, tree{}, list{};
    GetWindowRect(form, &outer);
    GetWindowRect(Child(form, WC_TREEVIEWW), &tree);
    GetWindowRect(Child(form, L"ListBox"), &list);
    std::printf("%ld %ld %ld %ld\n", outer.right - outer.left, outer.bottom - outer.top,
                tree.bottom - tree.top, list.bottom - list.top);
    return 0;
  }
  if (command == "write" && argc == 6) {
    orvane::test::WriteIdentifiedTrack(argv[2], argv[3],
                                       {std::atoi(argv[4]), std::strtoull(argv[5], nullptr, 10)});
    return 0;
  }
  if (command == "check" && argc >= 4) return Check(argv[2], argv[3], argc - 4, argv + 4);
  std::fprintf(stderr, "usage: see window_probe.cpp\n");
  return 2;
}
