/*
 * Offers the play list's export from a menu on the list view and carries it through to its result.
 * ExportList asks for the choice and about existing files, then creates run_ and progress_
 * together. The poll timer moves the bar and calls Finished once the run is done; MayClose can
 * break the run off when the window is to close. Both end it the same way: timer stopped, run
 * waited for, run_ and progress_ cleared. An empty run_ tells code that comes back from a nested
 * event loop that the export has ended.
 */
#include "window/list_export.h"

#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

#include "export/exporter.h"
#include "platform/file_system.h"
#include "playback/player.h"
#include "texts/export_texts.h"
#include "texts/failure_texts.h"
#include "texts/app_texts.h"
#include "window/controls.h"
#include "window/error_display.h"
#include "window/message_box.h"

namespace orvane {

namespace {

constexpr int kPollMs = 100;
// The bar counts in thousandths, as byte totals may not fit its int range.
constexpr int kProgressSteps = 1000;
constexpr int kFailuresShown = 20;
const QString kCaption = QStringLiteral("Export list");

// The keypad flag is ignored, but F10 with both Shift and Ctrl does not count; the Menu key counts
// with whatever modifiers are held.
bool OpensMenu(const QKeyEvent& key) {
  return key.key() == Qt::Key_Menu ||
         (key.key() == Qt::Key_F10 && (key.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier);
}

QString Text(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

ListExport::ListExport(QListView* list, Player& player, QWidget* window)
    : QObject(window), list_(list), player_(player), window_(window), poll_(new QTimer(this)) {
  last_.folder = fs::Join(player_.game().path(), "Export");
  last_.name = "Play list";
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, &ListExport::ShowMenu);
  list_->installEventFilter(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, &ListExport::Poll);
}

ListExport::~ListExport() = default;

bool ListExport::eventFilter(QObject* watched, QEvent* event) {
  // The Menu key, and Shift+F10 as on keyboards without one, open the menu at the current
  // entry. Some platforms turn the key into a context menu event of their own (X11 does), others
  // do not: the menu opens from the key only when no such event came with it.
  if (watched == list_ && event->type() == QEvent::KeyPress &&
      OpensMenu(*static_cast<QKeyEvent*>(event))) {
    menuShown_ = false;
    // Runs once the events already waiting are handled. If the platform's own context menu event
    // was among them, ShowMenu has set the flag and no second menu opens.
    QTimer::singleShot(0, this, [this] {
      if (menuShown_) return;
      const QRect current = list_->visualRect(list_->currentIndex());
      ShowMenu(current.isValid() ? current.center() : QPoint(0, 0));
    });
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void ListExport::ShowMenu(const QPoint& at) {
  // Set before exec, whose event loop can fire the timer of eventFilter while this menu is still
  // open.
  menuShown_ = true;
  QMenu menu(list_);
  menu.setObjectName(QStringLiteral("ListMenu"));
  menu.setToolTipsVisible(true);
  QAction* action = menu.addAction(QString::fromUtf8(kExportListAction));
  // Shown beside the entry; the window's own shortcut is what takes the key.
  action->setShortcut(QKeySequence(QString::fromLatin1(text::kExportListKey)));
  action->setShortcutContext(Qt::WidgetShortcut);
  action->setToolTip(TipWithKey(kExportListTip, text::kExportListKey));
  action->setEnabled(!player_.List().empty() && !Running());
  connect(action, &QAction::triggered, this,
          [this] { RunGuarded(window_, [this] { ExportList(); }); });
  menu.exec(list_->viewport()->mapToGlobal(at));
}

void ListExport::ExportList() {
  // The menu tested this when it opened, but the list or the run may have changed since.
  if (Running() || player_.List().empty()) return;
  ExportDialog dialog(window_, last_);
  std::optional<ExportChoice> choice = dialog.Choose();
  if (!choice) return;
  // A relative folder counts from the game's folder, not the working directory. front() relies on
  // the dialog accepting no empty folder.
  if (choice->folder.front() != '/')
    choice->folder = fs::Join(player_.game().path(), choice->folder);
  // Kept before the question about existing files, so the dialog starts from it next time even
  // when that question is cancelled. Finished also names this folder as the place written to.
  last_ = *choice;

  const std::vector<TrackName> names = player_.List();
  ExportPlan plan = choice->oneFile ? PlanListOneFile(names, choice->format, choice->name)
                                    : PlanListFiles(names, choice->format, choice->name);
  ExistingFiles existing = ExistingFiles::kFail;
  const std::vector<std::string> there = ExistingTargets(plan, choice->folder);
  if (!there.empty()) {
    // One arg call fills both places at once, so a file name that holds "%2" stays as it is.
    const QString text = there.size() == 1
                             ? QStringLiteral("%1 exists already in %2.\n\nReplace it?")
                                   .arg(Text(there.front()), Text(choice->folder))
                             : QStringLiteral(
                                   "%1 of the files exist already in %2.\n\nReplace them? No keeps "
                                   "them and writes the others.")
                                   .arg(there.size())
                                   .arg(Text(choice->folder));
    QMessageBox box(QMessageBox::Question, kCaption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, window_);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Yes)
      existing = ExistingFiles::kReplace;
    else if (answer == QMessageBox::No)
      existing = ExistingFiles::kSkip;
    else
      return;
  }

  run_ = std::make_unique<Export>(player_.game(), std::move(plan),
                                  ExportOptions{choice->folder, existing});
  progress_ = new QProgressDialog(QStringLiteral("Exporting the play list..."),
                                  QStringLiteral("Cancel"), 0, kProgressSteps, window_);
  progress_->setObjectName(QStringLiteral("ExportProgress"));
  progress_->setWindowTitle(kCaption);
  // The window and playback go on while it runs.
  progress_->setWindowModality(Qt::NonModal);
  // Left on, these two would reset and hide the dialog at step 1000; that is left to Finished,
  // once the run is done.
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->setMinimumDuration(0);
  progress_->setValue(0);
  connect(progress_, &QProgressDialog::canceled, this, [this] {
    if (run_) run_->Cancel();
  });
  progress_->show();
  poll_->start();
}

bool ListExport::MayClose() {
  if (!Running()) return true;
  QMessageBox box(QMessageBox::Question, kCaption,
                  QStringLiteral("The play list is still being exported.\n\nStop the export and "
                                 "close? What it has not finished is removed."),
                  QMessageBox::Yes | QMessageBox::No, window_);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() != QMessageBox::Yes) return false;
  if (!run_) return true;  // it ended while the question was open
  // The cancel comes before the wait, so the window waits for the export to stop rather than to
  // finish. The result is dropped, and no box tells of it.
  poll_->stop();
  run_->Cancel();
  run_->Wait();
  run_.reset();
  progress_->hide();
  progress_->deleteLater();
  progress_ = nullptr;
  return true;
}

void ListExport::Poll() {
  if (!run_) return;
  const ExportProgress p = run_->Progress();
  // The first test avoids dividing by a total of 0. After Cancel the dialog has hidden itself and
  // setValue could bring it back, so the bar is left alone. Otherwise 3,000,000 of 4,000,000 bytes
  // give step 750.
  if (p.totalBytes > 0 && !progress_->wasCanceled())
    progress_->setValue(static_cast<int>(p.doneBytes * kProgressSteps / p.totalBytes));
  if (run_->Done()) Finished();
}

void ListExport::Finished() {
  poll_->stop();
  const ExportResult result = run_->Wait();
  // The run is let go before a box opens, so the box's event loop finds nothing left to poll or
  // cancel.
  run_.reset();
  progress_->hide();
  progress_->deleteLater();
  progress_ = nullptr;
  if (result.cancelled) return;  // asked for: what was not finished is gone, nothing to tell
  if (result.failures.empty()) {
    ShowMessage(window_, kCaption,
                QStringLiteral("%1 written to %2.")
                    .arg(result.written == 1 ? QStringLiteral("1 file")
                                             : QStringLiteral("%1 files").arg(result.written))
                    .arg(Text(last_.folder)));
    return;
  }
  QString text =
      QStringLiteral("%1 written, %2 failed:\n").arg(result.written).arg(result.failures.size());
  int shown = 0;
  // With 23 failures, 20 are listed, and the 21st pass writes "... and 3 more" and ends the loop.
  for (const ExportFailure& failure : result.failures) {
    if (++shown > kFailuresShown) {
      text += QStringLiteral("\n... and %1 more").arg(result.failures.size() - kFailuresShown);
      break;
    }
    text += QStringLiteral("\n") + Text(ExportFailureText(failure));
  }
  ShowMessage(window_, kCaption, text, QMessageBox::Warning);
}

}  // namespace orvane
