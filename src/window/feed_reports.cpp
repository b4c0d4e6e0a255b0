#include "window/feed_reports.h"

#include <QApplication>
#include <QWidget>

#include "texts/failure_texts.h"
#include "window/error_display.h"

namespace orvane {

FeedReports::FeedReports(QWidget* window) : QObject(window), window_(window) {}

void FeedReports::Collect(std::vector<Failure> skipped, std::optional<Failure> deviceLost) {
  unreported_.insert(unreported_.end(), std::make_move_iterator(skipped.begin()),
                     std::make_move_iterator(skipped.end()));
  if (deviceLost) deviceLost_ = std::move(deviceLost);
  if ((unreported_.empty() && !deviceLost_) || due_ || open_ ||
      QApplication::activeModalWidget() != nullptr)
    return;
  due_ = true;
  QMetaObject::invokeMethod(
      this, [this] { RunGuarded(window_, [this] { Show(); }); }, Qt::QueuedConnection);
}

void FeedReports::Show() {
  due_ = false;
  if (!window_->isVisible()) return;  // nothing is told once the window has closed
  // A box or dialog opened after the report was sent: the failures wait, and a tick sends the
  // report again once it has closed.
  if (open_ || QApplication::activeModalWidget() != nullptr) return;
  open_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{open_};
  while (deviceLost_ || !unreported_.empty()) {
    if (deviceLost_) {
      const Failure lost = std::move(*deviceLost_);
      deviceLost_.reset();
      ShowError(window_, FailureText(lost));
      continue;
    }
    std::vector<Failure> shown;
    shown.swap(unreported_);
    ShowError(window_, ReportText(Report::kSkipped, shown));
  }
}

}  // namespace orvane
