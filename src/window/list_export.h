#pragma once
// "Export list…": the play list's context menu (right click, the Menu key or Shift+F10; the
// window's Ctrl+E goes straight to the dialog), the export
// dialog, the question about files that exist already, and the export itself, which runs in the
// background behind a progress dialog that can cancel it while the window and playback go on.
// The export reads a copy of the list, and the tracks through handles of its own.

#include <memory>

#include <QObject>
#include <QPoint>

#include "window/export_dialog.h"

class QListView;
class QProgressDialog;
class QTimer;
class QWidget;

namespace orvane {

class Export;
class Player;

inline constexpr char kExportListAction[] = "Export list\u2026";
inline constexpr char kExportListTip[] =
    "Write the play list's tracks as FLAC, WAV or Ogg Opus files";

class ListExport : public QObject {
  Q_OBJECT

 public:
  ListExport(QListView* list, Player& player, QWidget* window);
  // An export still running is cancelled, and what it had not finished removed.
  ~ListExport() override;

  // The context menu at `at` (the list's viewport coordinates).
  void ShowMenu(const QPoint& at);
  // What the menu's action runs.
  void ExportList();
  bool Running() const { return run_ != nullptr; }
  // Whether the window may close: with an export running, the person is asked first, and Yes
  // stops it (what it had not finished is removed).
  bool MayClose();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Poll();
  void Finished();

  QListView* list_;
  Player& player_;
  QWidget* window_;
  ExportChoice last_;
  std::unique_ptr<Export> run_;
  QProgressDialog* progress_ = nullptr;
  QTimer* poll_;
  bool menuShown_ = false;  // since the last press of the Menu key
};

}  // namespace orvane
