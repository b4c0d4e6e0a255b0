#include "window/list_loading.h"

#include <chrono>
#include <future>
#include <utility>

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include "texts/app_texts.h"

namespace orvane {

namespace {

// A load this short keeps the window waiting without a word: most lists take a few ms.
constexpr std::chrono::milliseconds kQuietLoad{300};
constexpr int kPollMs = 50;
constexpr int kSteps = 1000;

}  // namespace

ListRead ReadListShowingProgress(QWidget* parent, GameFolder game, const std::string& path) {
  LoadProgress progress;
  std::future<ListRead> reading =
      std::async(std::launch::async, [&progress, game = std::move(game), path] {
        ListRead read;
        read.kept = RestoreInterruptedListSaves(path);
        read.failure = Attempt({}, [&] {
          try {
            read.loaded = ReadLoadedList(game, path, &progress);
          } catch (const LoadCancelled&) {
            // The list stays as it was.
          }
        });
        return read;
      });
  if (reading.wait_for(kQuietLoad) == std::future_status::ready) return reading.get();

  // The window-modal box keeps the other buttons from acting on a list about to be replaced,
  // while the window's own loop goes on (its ticks, its drawing).
  QApplication::setOverrideCursor(Qt::BusyCursor);
  QProgressDialog box(QString::fromLatin1(text::kLoadingList),
                      QString::fromLatin1(text::kCancelLoading), 0, kSteps, parent);
  box.setWindowTitle(QString::fromLatin1(text::kLoadingCaption));
  box.setWindowModality(Qt::WindowModal);
  box.setMinimumDuration(0);
  box.setAutoReset(false);
  box.setAutoClose(false);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return loop.quit();
    // Cancel, Escape or the box closed: the read stops at its next piece.
    if (box.wasCanceled()) progress.cancelled = true;
    const std::uint64_t bytes = progress.bytes;
    if (bytes > 0) box.setValue(static_cast<int>(progress.bytesRead * kSteps / bytes));
  });
  poll.start(kPollMs);
  box.show();
  loop.exec();
  QApplication::restoreOverrideCursor();
  return reading.get();
}

}  // namespace orvane
