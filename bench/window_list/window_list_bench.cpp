// A list of 780,702 names (199 MB) loaded through the window, as a person loads it: Load list...
// with its dialog answered, the progress box, the one box that names the tracks not found,
// then Clear list. Set against the engine's own reading and locating of the same list
// (ReadLoadedList) in the same run, and against the file's size: the time from the click to
// the list shown, and what stays resident after Clear. Each side runs in a child of its own, so
// that one's memory is not the other's. Qt's offscreen platform; prints table rows (see
// bench/run.sh), details on stderr.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "playback/player.h"
#include "playlist/playlist_file.h"
#include "support/bench_lists.h"
#include "support/bench_memory.h"
#include "support/bench_support.h"
#include "support/qt/modal_answers.h"
#include "support/temp_dir.h"
#include "window/main_window.h"

namespace {

using orvane::bench::kLongListBytes;
using orvane::bench::kLongListNames;

// A figure a child hands back through a pipe.
double InChild(const std::function<double()>& measure) {
  std::fflush(stdout);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    double figure = -1;
    try {
      figure = measure();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
    }
    if (write(pipeFds[1], &figure, sizeof figure) != sizeof figure) _exit(1);
    std::fflush(stdout);
    _exit(0);
  }
  close(pipeFds[1]);
  double figure = -1;
  if (read(pipeFds[0], &figure, sizeof figure) != sizeof figure) figure = -1;
  close(pipeFds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return figure;
}

double EngineSeconds(const std::string& game, const std::string& list) {
  const auto start = std::chrono::steady_clock::now();
  const orvane::LoadedList loaded = orvane::ReadLoadedList(orvane::GameFolder(game), list);
  const double seconds = orvane::bench::Seconds(std::chrono::steady_clock::now() - start);
  std::fprintf(stderr, "the engine: %zu entries (%zu not found) read and located in %.2f s\n",
               loaded.list.names.size(), loaded.failures.size(), seconds);
  return seconds;
}

struct WindowFigures {
  double seconds = -1;
  double keptBytes = -1;
};

WindowFigures ThroughTheWindow(const std::string& game, const std::string& list) {
  int argc = 1;
  char name[] = "bench_window_list";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  orvane::Player player(orvane::GameFolder(game), "orvane window list benchmark");
  orvane::test::ModalAnswers answers;
  orvane::TForm1 form(player);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "the window was never shown\n");
  QApplication::processEvents();
  const double before = orvane::bench::ResidentBytes();
  answers.AnswerFileDialog(orvane::test::ChooseFile(QString::fromStdString(list)));
  auto* load = form.findChild<QPushButton*>(QStringLiteral("Button4"));
  auto* clear = form.findChild<QPushButton*>(QStringLiteral("Button3"));
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(load, Qt::LeftButton);  // returns once the list is shown and told
  QApplication::processEvents();
  WindowFigures figures;
  figures.seconds = orvane::bench::Seconds(std::chrono::steady_clock::now() - start);
  const double loaded = orvane::bench::ResidentBytes();
  const double peak = orvane::bench::PeakResidentBytes();
  const std::size_t entries = player.List().size();
  QTest::mouseClick(clear, Qt::LeftButton);
  QApplication::processEvents();
  const double cleared = orvane::bench::ResidentBytes();
  figures.keptBytes = cleared - before;
  std::fprintf(stderr,
               "the window: %zu entries in %.2f s, %zu boxes; resident before %.1f MiB, peak "
               "%.1f MiB, loaded %.1f MiB, after Clear %.1f MiB\n",
               entries, figures.seconds, answers.boxes().size(), before / 1048576.0,
               peak / 1048576.0, loaded / 1048576.0, cleared / 1048576.0);
  return figures;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  orvane::test::TempDir scratch;
  const std::string game = scratch.path();
  // A library of 25 nodes, so the scan's warning does not come up.
  for (int i = 1; i <= 24; ++i) {
    char track[32];
    std::snprintf(track, sizeof track, "/Music/abc/abc_%02d.raw", i);
    std::filesystem::create_directories(game + "/Music/abc");
    std::FILE* file = std::fopen((game + track).c_str(), "wb");
    if (file == nullptr) return 1;
    std::fputs("1234", file);
    std::fclose(file);
  }
  const std::string list = game + "/long.txt";
  orvane::bench::WriteList(list, kLongListNames, kLongListBytes);

  const double engine = InChild([&] { return EngineSeconds(game, list); });
  double kept = -1;
  const double window = InChild([&] {
    const WindowFigures figures = ThroughTheWindow(game, list);
    kept = figures.keptBytes;
    // Both figures cross in one double each: the time here, what stayed in a second child
    // would be a second load; so the memory is printed by this child itself.
    orvane::bench::PrintRow(
        "memory kept after Clear of a 199 MB list loaded through the window",
        orvane::bench::Mebibytes(kept),
        "the file's size: " + orvane::bench::Mebibytes(static_cast<double>(kLongListBytes)),
        kept / static_cast<double>(kLongListBytes),
        orvane::bench::Goal("under 5% of the file", kept < 0.05 * kLongListBytes));
    return figures.seconds;
  });
  if (engine <= 0 || window <= 0) return 1;
  char ours[32], against[64];
  std::snprintf(ours, sizeof ours, "%.2f s", window);
  std::snprintf(against, sizeof against, "the engine's reading and locating: %.2f s", engine);
  orvane::bench::PrintRow("Load list of 780,702 names (199 MB) through the window", ours, against,
                          window / engine,
                          orvane::bench::Goal("within 3x the engine's", window <= 3 * engine));
  return 0;
}
