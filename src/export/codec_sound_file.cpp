// The codec module's WAV files, written by libsndfile.

#include "export/codec_file_sink.h"
#include "export/codec_guard.h"
#include "export/codec_module.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "library/audio_format.h"

namespace orvane::codec {

namespace {

// libsndfile passes back, as `user`, the pointer that Open gave to sf_open_virtual: the address of
// the SoundSink's own `sink`. That member must therefore stay where it is for as long as the file
// is open.
FileSink& Sink(void* user) {
  return *static_cast<FileSink*>(user);
}

// fstat counts only bytes that have reached the descriptor, so the buffer is flushed before the
// size is taken.
sf_count_t SinkLength(void* user) {
  FileSink& sink = Sink(user);
  if (!sink.Flush()) return -1;
  struct stat info;
  return fstat(sink.fd, &info) == 0 ? info.st_size : -1;
}

sf_count_t SinkSeek(sf_count_t offset, int whence, void* user) {
  FileSink& sink = Sink(user);
  // A question about the current place needs no flush. `position` also counts buffered bytes: with
  // 100 of them waiting, the descriptor itself stands 100 bytes behind.
  if (whence == SEEK_CUR && offset == 0) return sink.position;
  // Buffered bytes belong at the old offset. Moving the descriptor first would put them at the new
  // one, for instance over the header.
  if (!sink.Flush()) return -1;
  const off_t at = lseek(sink.fd, offset, whence);
  if (at >= 0) sink.position = at;
  return at;
}

// Returns fewer bytes than asked at the end of the file or on a read error; `position` moves by
// what was really read.
sf_count_t SinkRead(void* into, sf_count_t count, void* user) {
  FileSink& sink = Sink(user);
  if (!sink.Flush()) return 0;
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t got = read(sink.fd, static_cast<char*>(into) + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  sink.position += done;
  return done;
}

// Success here means only that the bytes were accepted: they may wait in the buffer until a later
// flush, the last one being in DoFinish. After a failure every further write is refused, and the
// short count makes libsndfile report an error, for which Fail puts `sink.error` first.
sf_count_t SinkWrite(const void* from, sf_count_t count, void* user) {
  FileSink& sink = Sink(user);
  if (sink.error != 0) return 0;
  const auto* bytes = static_cast<const char*>(from);
  sink.buffer.insert(sink.buffer.end(), bytes, bytes + count);
  if (sink.buffer.size() >= FileSink::kBufferBytes && !sink.Flush()) return 0;
  sink.position += count;
  return count;
}

sf_count_t SinkTell(void* user) {
  return Sink(user).position;
}

// Returns 0 for the formats written elsewhere. libsndfile refuses to open a file with that format,
// so Open ends in an EncoderFailure.
int SndfileFormat(ExportFormat format) {
  switch (format) {
    case ExportFormat::kWav:
      return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case ExportFormat::kFlac:  // libFLAC's own encoder (codec_flac.cpp), with a seek table
    case ExportFormat::kOpus:  // cut from a stream of their own (codec_opus.cpp)
      break;
  }
  return 0;
}

}  // namespace

class SoundSink final : public CodecSink {
 public:
  SoundSink(int fd, ExportFormat format, const SoundTags& tags);
  ~SoundSink() override;
  // DoWrite and DoFinish report failure by throwing; Guard turns that into the CodecStatus, so
  // nothing thrown leaves the module.
  CodecStatus Write(const std::int16_t* frames, std::size_t count) override {
    return Guard([&] { DoWrite(frames, count); });
  }
  CodecStatus Finish() override {
    return Guard([&] { DoFinish(); });
  }

 private:
  void Open(int fd, ExportFormat format, const SoundTags& tags);
  void Release();
  void DoWrite(const std::int16_t* frames, std::size_t count);
  void DoFinish();

  FileSink sink;
  // The callbacks are matched by position: length, seek, read, write, tell.
  SF_VIRTUAL_IO io{SinkLength, SinkSeek, SinkRead, SinkWrite, SinkTell};
  SNDFILE* file = nullptr;
  bool wrote = false;

  // The system's failure first: the library's own error follows from it.
  [[noreturn]] void Fail(const std::string& what) {
    if (sink.error != 0) throw SystemFailure{sink.error};
    throw EncoderFailure{what};
  }
  void CheckFile() {
    if (sink.error != 0) throw SystemFailure{sink.error};
    if (sf_error(file) != SF_ERR_NO_ERROR) Fail(sf_strerror(file));
  }
};

// Closing can still write through the callbacks. The destructor's body runs before the members are
// destroyed, so `sink` is still there to take those bytes.
SoundSink::~SoundSink() {
  Release();
}

void SoundSink::Release() {
  if (file != nullptr) sf_close(file);
  file = nullptr;
}

SoundSink::SoundSink(int fd, ExportFormat format, const SoundTags& tags) {
  // A constructor that throws runs no destructor: what was made so far is released here.
  try {
    Open(fd, format, tags);
  } catch (...) {
    Release();
    throw;
  }
}

void SoundSink::Open(int fd, ExportFormat format, const SoundTags& tags) {
  SoundSink& s = *this;
  s.sink.fd = fd;
  s.sink.buffer.reserve(FileSink::kBufferBytes);
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = kChannels;
  info.format = SndfileFormat(format);
  s.file = sf_open_virtual(&s.io, SFM_WRITE, &info, &s.sink);
  // A failed open leaves no handle to ask, so the reason is read with a null one.
  if (s.file == nullptr) s.Fail(sf_strerror(nullptr));
  // libsndfile writes these in the LIST/INFO chunk, which has no field for the rest.
  sf_set_string(s.file, SF_STR_TITLE, tags.title.c_str());
  // The strings are set before any audio is written, so that they can go into the header ahead of
  // the samples.
  sf_set_string(s.file, SF_STR_ALBUM, tags.album.c_str());
  sf_set_string(s.file, SF_STR_ARTIST, kExportArtist);
  if (tags.trackNumber > 0)
    sf_set_string(s.file, SF_STR_TRACKNUMBER, std::to_string(tags.trackNumber).c_str());
  sf_set_string(s.file, SF_STR_GENRE, kExportGenre);
}

void SoundSink::DoWrite(const std::int16_t* frames, std::size_t count) {
  SoundSink& s = *this;
  s.wrote = true;
  // sf_writef_short counts frames, not samples: a `count` of 100 in stereo reads 200 values from
  // `frames`.
  const sf_count_t put = sf_writef_short(s.file, frames, static_cast<sf_count_t>(count));
  if (put != static_cast<sf_count_t>(count)) s.Fail(sf_strerror(s.file));
}

void SoundSink::DoFinish() {
  SoundSink& s = *this;
  if (!s.wrote) {
    // libsndfile writes a header with the first write: a track with no whole frame still
    // becomes a file that holds no music.
    const std::int16_t none[kChannels] = {};
    sf_writef_short(s.file, none, 0);
    sf_command(s.file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  }
  // The handle's error has to be read before sf_close frees it. If this throws, `file` is still
  // set and the destructor closes it.
  s.CheckFile();
  const int closed = sf_close(s.file);
  // Cleared even when closing reported an error, so that Release does not close the handle a
  // second time.
  s.file = nullptr;
  // sf_close may have put its last header changes in the buffer, so the final flush comes after
  // it. `sink.error` is then checked before `closed`, since a failed write can be what made
  // closing fail.
  s.sink.Flush();
  if (s.sink.error != 0) throw SystemFailure{s.sink.error};
  if (closed != 0) throw EncoderFailure{sf_error_number(closed)};
}

std::unique_ptr<CodecSink> OpenSink(int fd, ExportFormat format, const SoundTags& tags,
                                    CodecStatus& status) {
  std::unique_ptr<CodecSink> sink;
  status = Guard([&] { sink = std::make_unique<SoundSink>(fd, format, tags); });
  return status.ok() ? std::move(sink) : nullptr;
}

}  // namespace orvane::codec
