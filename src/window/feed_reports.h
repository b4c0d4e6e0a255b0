#pragma once
// Reports of what went wrong while playing: entries that playback skipped, and a sound device
// that was lost for good. Never a box over a box: while any box or dialog is
// open, later failures wait and are told together in one box once it has closed. The report is
// shown from an event of its own, not from inside the tick that found the failures: Qt does not
// run a timer's handler again while it is still running, so a box opened there would stop the
// ticks, and the music, behind it.

#include <optional>
#include <vector>

#include <QObject>

#include "platform/failure.h"

class QWidget;

namespace orvane {

class FeedReports : public QObject {
 public:
  explicit FeedReports(QWidget* window);

  // Takes a tick's failures and sends a report on its way when none is open or due.
  void Collect(std::vector<Failure> skipped, std::optional<Failure> deviceLost);
  // Nothing more is told (the window is closing).
  void Drop() {
    unreported_.clear();
    deviceLost_.reset();
  }

 private:
  void Show();

  QWidget* window_;
  std::vector<Failure> unreported_;
  std::optional<Failure> deviceLost_;
  bool due_ = false;   // a report is on its way through the event queue
  bool open_ = false;  // a report's box is open
};

}  // namespace orvane
