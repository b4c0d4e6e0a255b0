#pragma once
// Runs an export plan in the background: files are encoded side by side, one per core, each
// read from the track files with handles of its own (never the player's slots) and written
// under a temporary name in its folder, renamed to its own name only once it is whole and
// tagged. A file's album gain needs every file of its album, so an album's files are renamed
// together when its last one is done, and not at all when the disk was found full before.
// Cancelling, or a failure, removes what was not whole; files already renamed stay. An
// existing file is replaced only when the options say so. What runs cut short (killed) left
// under temporary names for the plan's files is removed on the way.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "export/export_plan.h"
#include "library/game_folder.h"
#include "platform/failure.h"

namespace orvane {

namespace export_code {
// Besides the file codes: the file is there already and is not to be replaced.
inline constexpr int kExists = 2100;
// The encoder, the resampler or the tag editor refused; `reason` says why.
inline constexpr int kEncoder = 2101;
// The export stopped after the disk was full; `reason` holds how many files were not written.
inline constexpr int kNotWritten = 2102;
// A folder has the name the file is to have.
inline constexpr int kFolderInTheWay = 2103;
// The codec module could not be loaded, so nothing was tried; `reason` says why.
inline constexpr int kNoCodecs = 2104;
}  // namespace export_code

enum class ExistingFiles {
  kFail,     // an existing file is a failure of that file (the command line without --force)
  kSkip,     // left as it is, and the file not written
  kReplace,  // replaced, once the new one is whole
};

struct ExportOptions {
  std::string destination;  // the folder the plan's paths are relative to; made when missing
  ExistingFiles existing = ExistingFiles::kFail;
  unsigned workers = 0;  // 0: one per core this process may run on
  int opusBitrate = 0;   // bits per second; 0: the encoder's own choice
};

// Told in words by ExportFailureText (texts/export_texts.h).
struct ExportFailure {
  std::string file;  // the output concerned, relative to the destination; "" for none
  Failure failure;   // `name`: the track concerned, when it is a track's
};

struct ExportResult {
  std::size_t written = 0;  // files written whole (a CUE sheet or play list counts as one)
  std::size_t skipped = 0;  // existing files left alone (ExistingFiles::kSkip)
  std::vector<ExportFailure> failures;
  bool cancelled = false;
};

struct ExportProgress {
  std::uint64_t doneBytes = 0;   // of the tracks' bytes read and encoded
  std::uint64_t totalBytes = 0;  // 0 until the tracks' sizes are known
  std::size_t filesDone = 0;     // written, skipped or failed
  std::size_t files = 0;
};

// The plan's files (sound files and CUE sheet) that are in the destination already.
std::vector<std::string> ExistingTargets(const ExportPlan& plan, const std::string& destination);

class Export {
 public:
  // Starts at once, in threads of its own.
  Export(GameFolder game, ExportPlan plan, ExportOptions options);
  // Cancels what still runs and waits for it.
  ~Export();
  Export(const Export&) = delete;
  Export& operator=(const Export&) = delete;

  // Stops as soon as each file being written notices; nothing partial stays.
  void Cancel();
  bool Done() const;
  // Waits until it is done or `timeout` has passed; true when done.
  bool WaitFor(std::chrono::milliseconds timeout);
  ExportProgress Progress() const;
  // Waits for the end; the result, once.
  ExportResult Wait();

 private:
  struct Run;
  std::unique_ptr<Run> run_;
  std::thread thread_;
};

}  // namespace orvane
