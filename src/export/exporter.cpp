#include "export/exporter.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

#include "export/codecs.h"
#include "export/cue_sheet.h"
#include "export/gain_tags.h"
#include "export/loudness.h"
#include "export/opus_chain.h"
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

// What a file error that ended a file's export says: a file code, or one of the export's own
// ("exists already", "a folder is in the way"), which travel as file errors from where the
// file is made.
Failure ExportFileFailure(std::string track, int code) {
  return code == export_code::kExists || code == export_code::kFolderInTheWay
             ? OwnFailure(std::move(track), code)
             : FileFailure(std::move(track), code);
}

constexpr std::size_t kChunkFrames = 65536;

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

void Decode(const unsigned char* bytes, std::size_t frames, std::int16_t* samples) {
  for (std::size_t i = 0; i < frames * kChannels; ++i)
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// A descriptor closed however its scope is left.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::vector<std::string> ExistingTargets(const ExportPlan& plan, const std::string& destination) {
  std::vector<std::string> existing;
  for (const ExportItem& item : plan.items)
    if (Exists(fs::Join(destination, item.file))) existing.push_back(item.file);
  for (const std::optional<std::string>& beside : {plan.cueSheet, plan.playList})
    if (beside && Exists(fs::Join(destination, *beside))) existing.push_back(*beside);
  return existing;
}

struct Export::Run {
  GameFolder game;
  ExportPlan plan;
  ExportOptions options;

  std::atomic<bool> cancel{false};
  std::atomic<bool> noRoom{false};  // a file found the disk full: the rest are not started
  std::atomic<bool> done{false};
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  std::atomic<std::uint64_t> doneBytes{0};
  std::atomic<std::uint64_t> totalBytes{0};
  std::atomic<std::size_t> filesDone{0};
  std::atomic<std::size_t> nextJob{0};
  // What one worker does at a time, largest first, so that the last to start are short: an
  // item, or for Opus an album's items in order, cut from one stream.
  std::vector<std::vector<std::size_t>> jobs;

  // A file encoded whole under its temporary name, waiting for its album's other files.
  struct Encoded {
    std::size_t item;
    fs::PendingFile file;
    Loudness loudness;
    std::vector<std::uint64_t> starts;  // each entry's first frame in the file
  };
  struct Album {
    std::size_t remaining = 0;
    bool lost = false;  // a file of it found the disk full, or was not started after one did
    std::vector<Encoded> encoded;
  };
  std::mutex mutex;  // guards albums and result
  std::vector<Album> albums;
  std::size_t notWritten = 0;
  ExportResult result;
  std::vector<std::uint64_t> sizes;  // each item's bytes of whole frames, as the export began

  Run(GameFolder g, ExportPlan p, ExportOptions o)
      : game(std::move(g)), plan(std::move(p)), options(std::move(o)) {}

  std::string Target(const ExportItem& item) const {
    return fs::Join(options.destination, item.file);
  }

  void Fail(const std::string& file, Failure failure) {
    std::lock_guard lock(mutex);
    result.failures.push_back({file, std::move(failure)});
  }

  // Runs `step` for the output `file` of album `album`; a failure is told as that file's, for
  // the entry `track` names while one is read. False when the step did not end.
  // With `told`, what went wrong goes there, for the caller to tell.
  template <typename Step>
  bool Try(const std::string& file, std::size_t album, const std::string& track, Step&& step,
           std::optional<Failure>* told = nullptr) {
    std::optional<Failure> failure;
    try {
      step();
      return true;
    } catch (const Cancelled&) {
    } catch (const FileError& error) {
      if (NoRoom(error.code())) {
        noRoom = true;
        std::lock_guard lock(mutex);
        albums[album].lost = true;
      }
      failure = ExportFileFailure(track, error.code());
    } catch (const EncoderError& error) {
      failure = OwnFailure("", export_code::kEncoder, error.what());
    } catch (const std::bad_alloc&) {
      failure = OutOfMemory(track);
    }
    if (told)
      *told = std::move(failure);
    else if (failure)
      Fail(file, *failure);
    return false;
  }

  // Whether `target` is to be written. One that is there already fails, is skipped or is to be
  // replaced as the options say; a folder of that name is always in the way.
  bool MayWrite(const std::string& target) {
    MakeFolders(fs::FolderOf(target));
    struct stat info;
    if (lstat(target.c_str(), &info) != 0) return true;
    if (S_ISDIR(info.st_mode)) throw FileError(export_code::kFolderInTheWay);
    if (options.existing == ExistingFiles::kReplace) return true;
    // Not written this time: what an earlier run cut short left for it goes all the same.
    fs::RemoveLeftoverPartFiles(target);
    if (options.existing == ExistingFiles::kFail) throw FileError(export_code::kExists);
    std::lock_guard lock(mutex);
    ++result.skipped;
    return false;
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

    albums.resize(plan.albums);
    for (const ExportItem& item : plan.items) ++albums[item.albumIndex].remaining;
    sizes.assign(plan.items.size(), 0);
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
    if (plan.format == ExportFormat::kOpus) {
      jobs.resize(plan.albums);
      for (std::size_t i = 0; i < plan.items.size(); ++i)
        jobs[plan.items[i].albumIndex].push_back(i);
      jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [](auto& job) { return job.empty(); }),
                 jobs.end());
    } else {
      for (std::size_t i = 0; i < plan.items.size(); ++i) jobs.push_back({i});
    }
    const auto jobSize = [&](const std::vector<std::size_t>& job) {
      std::uint64_t size = 0;
      for (std::size_t i : job) size += sizes[i];
      return size;
    };
    std::stable_sort(jobs.begin(), jobs.end(),
                     [&](const auto& a, const auto& b) { return jobSize(a) > jobSize(b); });

    const unsigned wanted = options.workers > 0 ? options.workers : Cores();
    const std::size_t count = std::min<std::size_t>(wanted, jobs.size());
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
      const std::size_t next = nextJob++;
      if (next >= jobs.size()) return;
      if (plan.format == ExportFormat::kOpus)
        AttemptStream(jobs[next]);
      else
        Done(jobs[next].front(), Attempt(jobs[next].front()));
    }
  }

  // An item's attempt is over: its album is finished once none of its items is left.
  void Done(std::size_t index, std::optional<Encoded> encoded) {
    Album* complete = nullptr;
    {
      std::lock_guard lock(mutex);
      Album& album = albums[plan.items[index].albumIndex];
      if (encoded)
        album.encoded.push_back(std::move(*encoded));
      else
        ++filesDone;
      if (--album.remaining == 0) complete = &album;
    }
    if (complete) Finish(*complete);
  }

  // Whether an item is to be started: not after a cancel, nor after the disk was found full
  // (then it is one more file not written, and its album is not complete).
  bool Starting(const ExportItem& item) {
    if (!cancel && !noRoom) return true;
    std::lock_guard lock(mutex);
    if (!cancel) {
      ++notWritten;
      albums[item.albumIndex].lost = true;
    }
    return false;
  }

  // Reads the item's entries one after another, measures them and hands their frames to
  // `write`; `track` names the entry being read while one is.
  template <typename Write>
  void Read(const ExportItem& item, Loudness& loudness, std::vector<std::uint64_t>& starts,
            std::string& track, Write&& write) {
    std::vector<unsigned char> bytes(kChunkFrames * kBytesPerFrame);
    std::vector<std::int16_t> samples(kChunkFrames * kChannels);
    std::uint64_t frame = 0;
    for (const TrackName& name : item.entries) {
      starts.push_back(frame);
      track = name;
      fs::ReadOnlyFile file(game.TrackPath(name));
      std::uint64_t left = WholeFrameBytes(file.Size()) / kBytesPerFrame;
      while (left > 0) {
        if (cancel) throw Cancelled{};
        const std::size_t frames =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkFrames));
        file.ReadExactly(bytes.data(), frames * kBytesPerFrame);
        Decode(bytes.data(), frames, samples.data());
        loudness.Add(samples.data(), frames);
        track.clear();  // from here a failure is the output's
        write(samples.data(), frames);
        track = name;
        left -= frames;
        frame += frames;
        doneBytes += frames * kBytesPerFrame;
      }
    }
    track.clear();
  }

  // Encodes one FLAC or WAV item under a temporary name; nothing when it was not written.
  std::optional<Encoded> Attempt(std::size_t index) {
    const ExportItem& item = plan.items[index];
    if (!Starting(item)) return std::nullopt;
    std::optional<Encoded> made;
    std::string track;  // the entry being read, for a failure of its file
    Try(item.file, item.albumIndex, track, [&] {
      const std::string target = Target(item);
      if (!MayWrite(target)) return;
      Encoded encoded{index, fs::PendingFile(target), Loudness(), {}};
      {
        SoundFileWriter writer(encoded.file.fd(), plan.format, Tags(item));
        Read(item, encoded.loudness, encoded.starts, track,
             [&](const std::int16_t* frames, std::size_t count) { writer.Write(frames, count); });
        writer.Finish();
      }
      encoded.file.Close();
      // What needs only this file is done here, side by side with the others; its album's
      // last file then has little left to do for each.
      if (plan.format == ExportFormat::kFlac) {
        GainFigures gain{encoded.loudness.Integrated(), encoded.loudness.Peak(), {}, 0};
        AddFlacComments(encoded.file.path(), ReplayGainComments(gain, GainPart::kTrack));
      }
      encoded.file.Sync();
      made = std::move(encoded);
    });
    return made;
  }

  // Encodes the items of an Opus job as one stream, cut into their files. A track that cannot
  // be read fails its own file and the stream goes on with the next; a failure of the stream
  // itself (the encoder, the disk) fails the files it was writing, and the job's other files
  // start a stream of their own.
  void AttemptStream(const std::vector<std::size_t>& job) {
    const std::size_t album = plan.items[job.front()].albumIndex;
    std::unique_ptr<OpusChainWriter> chain;
    std::deque<Encoded> writing;  // ended, waiting for the stream to complete them, in order
    std::size_t started = 0;      // files started and ended in `chain`
    const auto collect = [&] {
      while (!writing.empty() && chain->Completed() + writing.size() > started) {
        std::optional<Encoded> whole = std::move(writing.front());
        writing.pop_front();
        const std::size_t index = whole->item;
        if (!Try(plan.items[index].file, album, "", [&] {
              whole->file.Close();
              whole->file.Sync();
            }))
          whole.reset();
        Done(index, std::move(whole));
      }
    };
    // The stream failed, or the export was cancelled: the files it was writing go with it.
    const auto drop = [&](const std::optional<Failure>& failure) {
      for (Encoded& e : writing) {
        if (failure) Fail(plan.items[e.item].file, *failure);
        Done(e.item, std::nullopt);
      }
      writing.clear();
      chain.reset();
      started = 0;
    };
    for (std::size_t index : job) {
      const ExportItem& item = plan.items[index];
      if (!Starting(item)) {
        Done(index, std::nullopt);
        continue;
      }
      std::optional<Encoded> encoded;
      std::string track;
      bool inStream = false;  // a failure now is the stream's
      bool inFile = false;    // the file is started in the stream
      std::optional<Failure> failure;
      Try(
          item.file, album, track,
          [&] {
            const std::string target = Target(item);
            // A file that stays as it is still has its music in the stream, so that its
            // neighbours join it as they would have.
            const bool write = MayWrite(target);
            std::optional<fs::PendingFile> file;
            if (write) file.emplace(target);
            inStream = true;
            if (!chain) chain = std::make_unique<OpusChainWriter>(options.opusBitrate);
            if (write) chain->StartFile(file->fd(), Tags(item));
            inFile = write;
            inStream = false;
            Loudness loudness;
            std::vector<std::uint64_t> starts;
            Read(item, loudness, starts, track, [&](const std::int16_t* frames, std::size_t n) {
              inStream = true;
              chain->Write(frames, n);
              inStream = false;
            });
            if (!write) return;
            inStream = true;
            chain->EndFile();
            inStream = false;
            inFile = false;
            ++started;
            encoded = Encoded{index, std::move(*file), std::move(loudness), std::move(starts)};
          },
          &failure);
      if (failure) Fail(item.file, *failure);
      if (encoded) {
        writing.push_back(std::move(*encoded));
        collect();
      } else if (inStream || cancel) {
        Done(index, std::nullopt);
        drop(cancel ? std::nullopt : failure);
      } else {
        // Skipped, or it failed on its own: the stream goes on without its file.
        if (inFile) chain->DropFile();
        Done(index, std::nullopt);
      }
    }
    if (!chain) return;
    std::optional<Failure> failure;
    if (!cancel && Try(
                       "", album, "", [&] { chain->Finish(); }, &failure))
      collect();
    else
      drop(cancel ? std::nullopt : failure);
  }

  SoundTags Tags(const ExportItem& item) const {
    return {item.title, item.album, item.trackNumber, item.trackTotal,
            sizes[static_cast<std::size_t>(&item - plan.items.data())] / kBytesPerFrame};
  }

  // The album's last file is done: its gain is known, so each file gets its tags, and then the
  // files get their names together. An album that lost a file to a full disk is not put in
  // place at all: its gain would be measured over a part of it.
  void Finish(Album& album) {
    std::vector<Encoded> files;
    {
      std::lock_guard lock(mutex);
      files = std::move(album.encoded);
      album.encoded.clear();
    }
    GainFigures gain;
    std::vector<const Loudness*> parts;
    for (const Encoded& e : files) {
      parts.push_back(&e.loudness);
      gain.albumPeak = std::max(gain.albumPeak, e.loudness.Peak());
    }
    gain.albumLoudness = Loudness::Integrated(parts);
    std::vector<Encoded*> tagged;
    for (Encoded& e : files) {
      const ExportItem& item = plan.items[e.item];
      if (Try(item.file, item.albumIndex, "", [&] {
            if (cancel) throw Cancelled{};
            gain.trackLoudness = e.loudness.Integrated();
            gain.trackPeak = e.loudness.Peak();
            if (AddGainTags(e, gain)) e.file.Sync();
          }))
        tagged.push_back(&e);
    }
    bool lost;
    {
      std::lock_guard lock(mutex);
      lost = album.lost;
      if (lost && !cancel) notWritten += tagged.size();
    }
    if (!lost && !cancel) {
      const bool replace = options.existing == ExistingFiles::kReplace;
      for (Encoded* e : tagged) {
        const ExportItem& item = plan.items[e->item];
        if (Try(item.file, item.albumIndex, "", [&] {
              if (!e->file.PutInPlace(replace)) throw FileError(export_code::kExists);
            })) {
          {
            std::lock_guard lock(mutex);
            ++result.written;
          }
          if (plan.cueSheet) WriteCueSheet(*e);
        }
      }
      std::set<std::string> folders;
      for (Encoded* e : tagged)
        if (folders.insert(fs::FolderOf(e->file.target())).second)
          fs::SyncFolderOf(e->file.target());
      if (plan.playList) WritePlayList();
    }
    filesDone += files.size();
    // What was not put in place is removed with `files`.
  }

  // The tags that needed the album; false when the file has none (WAV's INFO chunk has no
  // field for them).
  bool AddGainTags(Encoded& e, const GainFigures& gain) {
    if (plan.format == ExportFormat::kFlac) {
      AddFlacComments(e.file.path(), ReplayGainComments(gain, GainPart::kAlbum));
      return true;
    }
    if (plan.format != ExportFormat::kOpus) return false;
    fs::PendingFile copy(e.file.target());
    {
      const Descriptor in{open(e.file.path().c_str(), O_RDONLY | O_CLOEXEC)};
      if (in.fd < 0) ThrowErrno(errno);
      CopyOpusWithComments(in.fd, copy.fd(), R128Comments(gain));
    }
    copy.Close();
    e.file = std::move(copy);  // the first one is removed
    return true;
  }

  // Once the one gapless file is in place.
  void WriteCueSheet(const Encoded& e) {
    const ExportItem& item = plan.items[e.item];
    std::vector<CueTrack> tracks;
    for (std::size_t i = 0; i < item.entries.size(); ++i)
      tracks.push_back({NameAsText(item.entries[i]), e.starts[i]});
    const std::string audio = item.file.substr(item.file.rfind('/') + 1);
    WriteBeside(*plan.cueSheet, CueSheetText(item.title, audio, tracks));
  }

  // Once the list's files are in place: those that are there, in list order.
  void WritePlayList() {
    std::string text = "#EXTM3U\n";
    for (const ExportItem& item : plan.items)
      if (Exists(Target(item))) text += item.file + "\n";
    WriteBeside(*plan.playList, text);
  }

  // A small text file beside the sound files, written whole.
  void WriteBeside(const std::string& file, const std::string& text) {
    const std::string path = fs::Join(options.destination, file);
    Try(file, 0, "", [&] {
      if (!MayWrite(path)) return;
      fs::WriteFileAtomically(path, text);
      std::lock_guard lock(mutex);
      ++result.written;
    });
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
