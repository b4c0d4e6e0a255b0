#include "export/exporter.h"

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#include "export/codecs.h"
#include "export/cue_sheet.h"
#include "export/gain_tags.h"
#include "export/loudness.h"
#include "export/safe_file_name.h"
#include "export/sound_file_writer.h"
#include "library/audio_format.h"
#include "platform/atomic_write.h"
#include "platform/file_error.h"
#include "platform/file_system.h"

namespace orvane {

namespace {

// A failure of the export's own (export_code), for `track`.
Failure OwnFailure(std::string track, int code, std::string reason = {}) {
  return {std::move(track), FailureKind::kExport, code, std::move(reason)};
}

// What a file error that ended a file's export says: a file code, or the export's own "exists
// already", which travels as a file error from where the file is made.
Failure ExportFileFailure(std::string track, int code) {
  return code == export_code::kExists ? OwnFailure(std::move(track), code)
                                      : FileFailure(std::move(track), code);
}

constexpr std::size_t kChunkFrames = 65536;
constexpr std::size_t kMaxTempStemBytes = 200;
constexpr char kTempSuffix[] = ".part";

struct Cancelled {};

// A full disk stops the export: every file after it would fail the same way. A file too large
// for its file system (EFBIG, FAT's 4 GiB say) fails alone, and the smaller ones still go.
bool NoRoom(int code) {
  return code == file_code::kDiskFull;
}

unsigned Cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Makes `folder` and the folders on the way to it. A missing one on the way that cannot be
// made reads as the system has it.
void MakeFolders(const std::string& folder) {
  struct stat info;
  if (stat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) throw FileError(file_code::kInvalidFilename);
    return;
  }
  const std::string parent = fs::FolderOf(folder);
  if (parent != folder && parent != "." && parent != "/") MakeFolders(parent);
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) ThrowErrno(errno);
}

// A new file beside `target`, ".<name>.XXXXXX.part", that no other run or file can have.
std::pair<int, std::string> CreateTemp(const std::string& target, mode_t mode) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = target.substr(0, slash + 1);
  const std::string name = target.substr(slash + 1);
  std::string path = folder + "." + name.substr(0, kMaxTempStemBytes) + ".XXXXXX" + kTempSuffix;
  const int fd = mkostemps(path.data(), sizeof kTempSuffix - 1, O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno);
  // mkostemps makes it private; the finished file gets what any new file would.
  if (fchmod(fd, mode) != 0) {
    const int err = errno;
    close(fd);
    unlink(path.c_str());
    ThrowErrno(err);
  }
  return {fd, path};
}

void SyncPath(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno);
  const int synced = fdatasync(fd);
  const int err = errno;
  close(fd);
  if (synced != 0) ThrowErrno(err);
}

// Puts the whole file in place; without `replace`, an entry of that name that appeared
// meanwhile is never overwritten.
void Rename(const std::string& from, const std::string& to, bool replace) {
  if (replace) {
    if (rename(from.c_str(), to.c_str()) != 0) ThrowErrno(errno);
    return;
  }
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno == EEXIST) throw FileError(export_code::kExists);
  if (errno != EINVAL && errno != ENOSYS) ThrowErrno(errno);
  // A file system without RENAME_NOREPLACE: a hard link refuses an existing name too.
  if (link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) throw FileError(export_code::kExists);
    ThrowErrno(errno);
  }
  unlink(from.c_str());
}

void Decode(const unsigned char* bytes, std::size_t frames, std::int16_t* samples) {
  for (std::size_t i = 0; i < frames * kChannels; ++i)
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::vector<std::string> ExistingTargets(const ExportPlan& plan, const std::string& destination) {
  std::vector<std::string> existing;
  for (const ExportItem& item : plan.items)
    if (Exists(fs::Join(destination, item.file))) existing.push_back(item.file);
  if (plan.cueSheet && Exists(fs::Join(destination, *plan.cueSheet)))
    existing.push_back(*plan.cueSheet);
  return existing;
}

struct Export::Run {
  GameFolder game;
  ExportPlan plan;
  ExportOptions options;
  mode_t fileMode = 0644;

  std::atomic<bool> cancel{false};
  std::atomic<bool> noRoom{false};  // a file found the disk full: the rest are not started
  std::atomic<bool> done{false};
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  std::atomic<std::uint64_t> doneBytes{0};
  std::atomic<std::uint64_t> totalBytes{0};
  std::atomic<std::size_t> filesDone{0};
  std::atomic<std::size_t> nextItem{0};
  std::vector<std::size_t> order;  // the items, largest first: the last to start are short

  // A file encoded whole under its temporary name, waiting for its album's other files.
  struct Encoded {
    std::size_t item;
    std::string temp;
    Loudness loudness;
    std::vector<std::uint64_t> starts;  // each entry's first frame in the file
  };
  struct Album {
    std::size_t remaining = 0;
    std::vector<Encoded> encoded;
  };
  std::mutex mutex;  // guards albums and result
  std::vector<Album> albums;
  std::size_t notWritten = 0;
  ExportResult result;

  Run(GameFolder g, ExportPlan p, ExportOptions o)
      : game(std::move(g)), plan(std::move(p)), options(std::move(o)) {}

  std::string Target(const ExportItem& item) const {
    return fs::Join(options.destination, item.file);
  }

  void Fail(const ExportItem* item, Failure failure) {
    std::lock_guard lock(mutex);
    result.failures.push_back({item ? item->file : "", std::move(failure)});
  }

  void Main() {
    try {
      MakeFolders(options.destination);
      if (access(options.destination.c_str(), W_OK | X_OK) != 0) ThrowErrno(errno);
    } catch (const FileError& error) {
      result.failures.push_back({options.destination, ExportFileFailure("", error.code())});
      filesDone = plan.items.size();
      return;
    }
    // Without its codecs no file can be written: said once, rather than once a file.
    try {
      LoadedCodecs();
    } catch (const EncoderError& error) {
      result.failures.push_back({"", OwnFailure("", export_code::kNoCodecs, error.what())});
      filesDone = plan.items.size();
      return;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fileMode = 0666 & ~mask;

    albums.resize(plan.albums);
    for (const ExportItem& item : plan.items) ++albums[item.albumIndex].remaining;
    std::vector<std::uint64_t> sizes(plan.items.size(), 0);
    for (std::size_t i = 0; i < plan.items.size(); ++i)
      for (const TrackName& name : plan.items[i].entries) {
        struct stat info;
        try {
          if (stat(game.TrackPath(name).c_str(), &info) == 0)
            sizes[i] += WholeFrameBytes(static_cast<std::uint64_t>(info.st_size));
        } catch (const FileError&) {
          // Missing: its file's own attempt says so.
        }
      }
    std::uint64_t total = 0;
    for (std::uint64_t size : sizes) total += size;
    totalBytes = std::max<std::uint64_t>(total, 1);
    for (std::size_t i = 0; i < plan.items.size(); ++i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

    const unsigned wanted = options.workers > 0 ? options.workers : Cores();
    const std::size_t count = std::min<std::size_t>(wanted, plan.items.size());
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < count; ++i) workers.emplace_back([this] { Work(); });
    Work();
    for (std::thread& worker : workers) worker.join();
    // In the plan's order, whichever file finished first.
    std::stable_sort(
        result.failures.begin(), result.failures.end(),
        [](const ExportFailure& a, const ExportFailure& b) { return a.file < b.file; });
    if (notWritten > 0)
      result.failures.push_back(
          {"", OwnFailure("", export_code::kNotWritten, std::to_string(notWritten))});
    result.cancelled = cancel;
  }

  void Work() {
    for (;;) {
      const std::size_t next = nextItem++;
      if (next >= order.size()) return;
      const std::size_t index = order[next];
      std::optional<Encoded> encoded = Attempt(index);
      Album* complete = nullptr;
      {
        std::lock_guard lock(mutex);
        Album& album = albums[plan.items[index].albumIndex];
        if (encoded) album.encoded.push_back(std::move(*encoded));
        if (--album.remaining == 0) complete = &album;
      }
      if (complete) Finish(*complete);
    }
  }

  // Encodes one item under a temporary name; nothing when it was not written.
  std::optional<Encoded> Attempt(std::size_t index) {
    const ExportItem& item = plan.items[index];
    if (cancel || noRoom) {
      std::lock_guard lock(mutex);
      if (!cancel) ++notWritten;
      ++filesDone;
      return std::nullopt;
    }
    const std::string target = Target(item);
    std::string temp;
    int fd = -1;
    std::string track;  // the entry being read, for a failure of its file
    try {
      MakeFolders(fs::FolderOf(target));
      if (Exists(target) && options.existing != ExistingFiles::kReplace) {
        if (options.existing == ExistingFiles::kFail) throw FileError(export_code::kExists);
        std::lock_guard lock(mutex);
        ++result.skipped;
        ++filesDone;
        return std::nullopt;
      }
      std::tie(fd, temp) = CreateTemp(target, fileMode);
      Encoded encoded{index, temp, Loudness(), {}};
      {
        SoundFileWriter writer(fd, plan.format, {item.title, item.album, item.trackNumber});
        std::vector<unsigned char> bytes(kChunkFrames * kBytesPerFrame);
        std::vector<std::int16_t> samples(kChunkFrames * kChannels);
        std::uint64_t frame = 0;
        for (const TrackName& name : item.entries) {
          encoded.starts.push_back(frame);
          track = name;
          fs::ReadOnlyFile file(game.TrackPath(name));
          std::uint64_t left = WholeFrameBytes(file.Size()) / kBytesPerFrame;
          while (left > 0) {
            if (cancel) throw Cancelled{};
            const std::size_t frames =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkFrames));
            file.ReadExactly(bytes.data(), frames * kBytesPerFrame);
            Decode(bytes.data(), frames, samples.data());
            encoded.loudness.Add(samples.data(), frames);
            track.clear();  // from here a failure is the output's
            writer.Write(samples.data(), frames);
            track = name;
            left -= frames;
            frame += frames;
            doneBytes += frames * kBytesPerFrame;
          }
        }
        track.clear();
        writer.Finish();
      }
      if (close(fd) != 0 && errno != EINTR) ThrowErrno(errno);
      fd = -1;
      // What needs only this file is done here, side by side with the others; its album's
      // last file then has little left to do for each.
      if (plan.format == ExportFormat::kFlac) {
        GainFigures gain{encoded.loudness.Integrated(), encoded.loudness.Peak(), {}, 0};
        AddFlacComments(temp, ReplayGainComments(gain, GainPart::kTrack));
      }
      SyncPath(temp);
      return encoded;
    } catch (const Cancelled&) {
    } catch (const FileError& error) {
      if (NoRoom(error.code())) noRoom = true;
      Fail(&item, ExportFileFailure(track, error.code()));
    } catch (const EncoderError& error) {
      Fail(&item, OwnFailure("", export_code::kEncoder, error.what()));
    } catch (const std::bad_alloc&) {
      Fail(&item, OutOfMemory(track));
    }
    if (fd >= 0) close(fd);
    if (!temp.empty()) unlink(temp.c_str());
    ++filesDone;
    return std::nullopt;
  }

  // The album's last file is done: its gain is known, so each file gets its tags and its name.
  void Finish(Album& album) {
    std::vector<const Loudness*> parts;
    GainFigures gain;
    for (const Encoded& e : album.encoded) {
      parts.push_back(&e.loudness);
      gain.albumPeak = std::max(gain.albumPeak, e.loudness.Peak());
    }
    gain.albumLoudness = Loudness::Integrated(parts);
    for (Encoded& e : album.encoded) {
      const ExportItem& item = plan.items[e.item];
      try {
        if (cancel) throw Cancelled{};
        gain.trackLoudness = e.loudness.Integrated();
        gain.trackPeak = e.loudness.Peak();
        if (AddGainTags(e, gain)) SyncPath(e.temp);
        Rename(e.temp, Target(item), options.existing == ExistingFiles::kReplace);
        e.temp.clear();
        std::lock_guard lock(mutex);
        ++result.written;
      } catch (const Cancelled&) {
      } catch (const FileError& error) {
        if (NoRoom(error.code())) noRoom = true;
        Fail(&item, ExportFileFailure("", error.code()));
      } catch (const EncoderError& error) {
        Fail(&item, OwnFailure("", export_code::kEncoder, error.what()));
      } catch (const std::bad_alloc&) {
        Fail(&item, OutOfMemory(""));
      }
      if (!e.temp.empty()) unlink(e.temp.c_str());
      if (plan.cueSheet && !cancel && e.temp.empty()) WriteCueSheet(e);
      ++filesDone;
    }
    album.encoded.clear();
  }

  // The tags that needed the album; false when the file has none (WAV's INFO chunk has no
  // field for them).
  bool AddGainTags(Encoded& e, const GainFigures& gain) {
    if (plan.format == ExportFormat::kFlac) {
      AddFlacComments(e.temp, ReplayGainComments(gain, GainPart::kAlbum));
      return true;
    }
    if (plan.format != ExportFormat::kOpus) return false;
    const int in = open(e.temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) ThrowErrno(errno);
    int out = -1;
    std::string copy;
    try {
      std::tie(out, copy) = CreateTemp(Target(plan.items[e.item]), fileMode);
      CopyOpusWithComments(in, out, R128Comments(gain));
      if (close(out) != 0 && errno != EINTR) {
        out = -1;
        ThrowErrno(errno);
      }
      out = -1;
    } catch (...) {
      close(in);
      if (out >= 0) close(out);
      if (!copy.empty()) unlink(copy.c_str());
      throw;
    }
    close(in);
    unlink(e.temp.c_str());
    e.temp = copy;
    return true;
  }

  void WriteCueSheet(const Encoded& e) {
    const ExportItem& item = plan.items[e.item];
    std::vector<CueTrack> tracks;
    for (std::size_t i = 0; i < item.entries.size(); ++i)
      tracks.push_back({NameAsText(item.entries[i]), e.starts[i]});
    const std::string path = fs::Join(options.destination, *plan.cueSheet);
    const std::string audio = item.file.substr(item.file.rfind('/') + 1);
    try {
      if (options.existing != ExistingFiles::kReplace && Exists(path)) {
        if (options.existing == ExistingFiles::kFail) throw FileError(export_code::kExists);
        std::lock_guard lock(mutex);
        ++result.skipped;
        return;
      }
      fs::WriteFileAtomically(path, CueSheetText(item.title, audio, tracks));
      std::lock_guard lock(mutex);
      ++result.written;
    } catch (const FileError& error) {
      std::lock_guard lock(mutex);
      result.failures.push_back({*plan.cueSheet, ExportFileFailure("", error.code())});
    }
  }
};

Export::Export(GameFolder game, ExportPlan plan, ExportOptions options)
    : run_(std::make_unique<Run>(std::move(game), std::move(plan), std::move(options))) {
  thread_ = std::thread([run = run_.get()] {
    run->Main();
    std::lock_guard lock(run->doneMutex);
    run->done = true;
    run->doneChanged.notify_all();
  });
}

Export::~Export() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

void Export::Cancel() {
  run_->cancel = true;
}

bool Export::Done() const {
  return run_->done;
}

bool Export::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(run_->doneMutex);
  return run_->doneChanged.wait_for(lock, timeout, [this] { return run_->done.load(); });
}

ExportProgress Export::Progress() const {
  return {run_->doneBytes, run_->totalBytes, run_->filesDone, run_->plan.items.size()};
}

ExportResult Export::Wait() {
  if (thread_.joinable()) thread_.join();
  return std::move(run_->result);
}

}  // namespace orvane
