#pragma once
// Reports of entries that playback skipped. Never a box over a box: while any box or dialog is
// open, later failures wait and are told together in one box once it has closed. The report is
// shown from an event of its own, not from inside the tick that found the failures: Qt does not
// run a timer's handler again while it is still running, so a box opened there would stop the
// ticks, and the music, behind it.

#include <vector>

#include <QObject>

#include "platform/failure.h"

class QWidget;

namespace orvane {

class FeedReports : public QObject {
 public:
  explicit FeedReports(QWidget* window);

  // Takes a tick's skipped entries and sends a report on its way when none is open or due.
  void Collect(std::vector<Failure> skipped);
  // Nothing more is told (the window is closing).
  void Drop() { unreported_.clear(); }

 private:
  void Show();

  QWidget* window_;
  std::vector<Failure> unreported_;
  bool due_ = false;   // a report is on its way through the event queue
  bool open_ = false;  // a report's box is open
};

}  // namespace orvane
