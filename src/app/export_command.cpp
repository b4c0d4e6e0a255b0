/*
 * Runs an export from start to end on the calling thread: it plans the files from a play list or
 * the library, starts the Export, then polls it until it is done and turns the result into
 * messages and an exit status. A signal only sets a shared flag, which the polling loop reads and
 * passes on as a cancel.
 */
#include "app/export_command.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "export/exporter.h"
#include "library/library_scan.h"
#include "platform/file_error.h"
#include "playlist/playlist_file.h"
#include "texts/export_texts.h"
#include "texts/failure_texts.h"

namespace orvane {

namespace {

// Also the longest wait, roughly, before the loop notices an interruption.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// The name of the library exported as one file.
constexpr char kLibraryOneFileName[] = "Orvane soundtrack";

std::atomic<bool> interrupted{false};

// Only sets the flag, because little else may be done inside a signal handler.
void Interrupt(int) {
  interrupted = true;
}

void Say(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", kExecutableName, line.c_str());
}

// Returns to the line's start and erases what a longer earlier text left behind. 150 of 600 bytes
// show as 25%; a total of 0 shows 0% instead of dividing by it.
void ShowProgress(const ExportProgress& p) {
  const int percent = p.totalBytes > 0 ? static_cast<int>(p.doneBytes * 100 / p.totalBytes) : 0;
  std::fprintf(stderr, "\rExporting: %zu of %zu files, %d%%\033[K", p.filesDone, p.files, percent);
  std::fflush(stderr);
}

}  // namespace

int RunExportCommand(const CommandLine& parsed) {
  const GameFolder game(parsed.gameFolder);
  const ExportFormat format = FormatFromWord(parsed.exportFormat).value_or(ExportFormat::kFlac);
  ExportPlan plan;
  if (!parsed.exportList.empty()) {
    std::vector<TrackName> names;
    try {
      names = ReadPlaylistFile(parsed.exportList);
    } catch (const FileError& error) {
      Say("cannot read the play list '" + parsed.exportList + "': " + error.what());
      return 2;
    }
    // The list is an album named as its file is.
    std::string name = parsed.exportList.substr(parsed.exportList.rfind('/') + 1);
    // "/home/a/Best of.lst" gives "Best of". A dot in first place is kept, so ".mix" does not
    // become an empty name.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
      name.resize(dot);
    plan =
        parsed.oneFile ? PlanListOneFile(names, format, name) : PlanListFiles(names, format, name);
  } else {
    plan = PlanLibraryExport(ScanLibrary(game), format);
    if (parsed.oneFile) {
      // The library as it is exported file by file, group after group, in one.
      std::vector<TrackName> names;
      // Takes the first entry of each item, so it relies on a library plan's items having at least
      // one.
      for (const ExportItem& item : plan.items) names.push_back(item.entries.front());
      plan = PlanListOneFile(names, format, kLibraryOneFileName);
    }
  }
  if (plan.items.empty()) {
    Say(parsed.exportList.empty() ? "no tracks found in " + parsed.gameFolder + "/Music"
                                  : "the play list '" + parsed.exportList + "' is empty");
    return 1;
  }

  // Interrupted, the export cancels and removes what it had not finished.
  struct sigaction action {};
  // Installed only once there is something to export; until then a signal keeps the effect it had.
  action.sa_handler = Interrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);

  const bool terminal = isatty(STDERR_FILENO) == 1;
  ExportOptions options{parsed.exportFolder,
                        parsed.force ? ExistingFiles::kReplace : ExistingFiles::kFail};
  // From kbit/s to bit/s: 128 becomes 128000, and 0 stays 0, the encoder's own choice.
  options.opusBitrate = parsed.exportBitrate * 1000;
  // The plan is moved from here and must not be used afterwards.
  Export run(game, std::move(plan), options);
  // After a cancel the loop goes on waiting, so the export can wind up before its result is read.
  while (!run.WaitFor(kProgressInterval)) {
    if (interrupted) run.Cancel();
    if (terminal) ShowProgress(run.Progress());
  }
  const ExportResult result = run.Wait();
  // Draws the final state, which the loop may have missed, and ends the line so that failures
  // start on their own.
  if (terminal) {
    ShowProgress(run.Progress());
    std::fputs("\n", stderr);
  }
  // Gathered over all failures so the hint about --force comes once, however many files were in
  // the way.
  bool exists = false;
  for (const ExportFailure& failure : result.failures) {
    Say(ExportFailureText(failure));
    exists = exists || (failure.failure.kind == FailureKind::kExport &&
                        failure.failure.code == export_code::kExists);
  }
  if (exists) Say("--force replaces files that exist already");
  if (result.cancelled) Say("interrupted: the files not finished were removed");
  return result.failures.empty() && !result.cancelled ? 0 : 1;
}

}  // namespace orvane
