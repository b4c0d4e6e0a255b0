// The codec module's FLAC files, written by libFLAC's own encoder as `flac` writes them: level
// 5, a seek point every ten seconds, the tags as Vorbis comments, and padding that the tags
// added once the album is known (AddFlacComments) are written into in place.

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "export/codec_file_sink.h"
#include "export/codec_guard.h"
#include "export/codec_module.h"
#include "library/audio_format.h"

namespace orvane::codec {

namespace {

constexpr unsigned kLevel = 5;              // the level `flac` uses unless told
constexpr unsigned kSeekPointSeconds = 10;  // `flac`'s own spacing (its -S 10s)
// Room for the tags added once the file is encoded: the ReplayGain figures take about 150 bytes.
constexpr unsigned kPaddingBytes = 1024;
constexpr std::size_t kChunkFrames = 4096;

FileSink& Sink(void* user) {
  return *static_cast<FileSink*>(user);
}

FLAC__StreamEncoderWriteStatus SinkWrite(const FLAC__StreamEncoder*, const FLAC__byte bytes[],
                                         size_t count, unsigned, unsigned, void* user) {
  FileSink& sink = Sink(user);
  if (sink.error != 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  sink.buffer.insert(sink.buffer.end(), bytes, bytes + count);
  sink.position += static_cast<std::int64_t>(count);
  if (sink.buffer.size() >= FileSink::kBufferBytes && !sink.Flush())
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus SinkSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                       void* user) {
  FileSink& sink = Sink(user);
  if (!sink.Flush()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  if (lseek(sink.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    sink.error = errno;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  }
  sink.position = static_cast<std::int64_t>(offset);
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus SinkTell(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                       void* user) {
  *offset = static_cast<FLAC__uint64>(Sink(user).position);
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

struct EncoderDeleter {
  void operator()(FLAC__StreamEncoder* e) const { FLAC__stream_encoder_delete(e); }
};
struct BlockDeleter {
  void operator()(FLAC__StreamMetadata* b) const { FLAC__metadata_object_delete(b); }
};
using Block = std::unique_ptr<FLAC__StreamMetadata, BlockDeleter>;

Block NewBlock(FLAC__MetadataType type) {
  Block block(FLAC__metadata_object_new(type));
  if (!block) throw std::bad_alloc();
  return block;
}

void AddComment(FLAC__StreamMetadata* block, const char* name, const std::string& value) {
  FLAC__StreamMetadata_VorbisComment_Entry entry;
  if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name,
                                                                      value.c_str()) ||
      !FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false))
    throw std::bad_alloc();
}

}  // namespace

class FlacSink final : public CodecSink {
 public:
  FlacSink(int fd, const SoundTags& tags) {
    sink_.fd = fd;
    sink_.buffer.reserve(FileSink::kBufferBytes);
    encoder_.reset(FLAC__stream_encoder_new());
    if (!encoder_) throw std::bad_alloc();
    FLAC__StreamEncoder* e = encoder_.get();
    FLAC__stream_encoder_set_channels(e, kChannels);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, kSampleRate);
    FLAC__stream_encoder_set_compression_level(e, kLevel);
    FLAC__stream_encoder_set_total_samples_estimate(e, tags.frames);

    comments_ = NewBlock(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    AddComment(comments_.get(), "TITLE", tags.title);
    AddComment(comments_.get(), "ALBUM", tags.album);
    AddComment(comments_.get(), "ARTIST", kExportArtist);
    AddComment(comments_.get(), "ALBUMARTIST", kExportArtist);
    if (tags.trackNumber > 0)
      AddComment(comments_.get(), "TRACKNUMBER", std::to_string(tags.trackNumber));
    if (tags.trackTotal > 0)
      AddComment(comments_.get(), "TRACKTOTAL", std::to_string(tags.trackTotal));
    AddComment(comments_.get(), "GENRE", kExportGenre);
    std::vector<FLAC__StreamMetadata*> blocks = {comments_.get()};
    // The encoder fills in each point's place as it passes it; the length it is told is the
    // music's, read from the tracks' sizes as the export began.
    if (tags.frames > 0) {
      seekTable_ = NewBlock(FLAC__METADATA_TYPE_SEEKTABLE);
      if (!FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
              seekTable_.get(), kSeekPointSeconds * kSampleRate, tags.frames) ||
          !FLAC__metadata_object_seektable_template_sort(seekTable_.get(), true))
        throw std::bad_alloc();
      blocks.push_back(seekTable_.get());
    }
    padding_ = NewBlock(FLAC__METADATA_TYPE_PADDING);
    padding_->length = kPaddingBytes;
    blocks.push_back(padding_.get());
    if (!FLAC__stream_encoder_set_metadata(e, blocks.data(), static_cast<unsigned>(blocks.size())))
      throw std::bad_alloc();
    const FLAC__StreamEncoderInitStatus init =
        FLAC__stream_encoder_init_stream(e, SinkWrite, SinkSeek, SinkTell, nullptr, &sink_);
    if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
      Fail(FLAC__StreamEncoderInitStatusString[init]);
    samples_.reserve(kChunkFrames * kChannels);
  }

  CodecStatus Write(const std::int16_t* frames, std::size_t count) override {
    return Guard([&] {
      while (count > 0) {
        const std::size_t take = std::min(count, kChunkFrames);
        samples_.assign(frames, frames + take * kChannels);
        if (!FLAC__stream_encoder_process_interleaved(encoder_.get(), samples_.data(),
                                                      static_cast<unsigned>(take)))
          Fail(EncoderState());
        frames += take * kChannels;
        count -= take;
      }
    });
  }

  CodecStatus Finish() override {
    return Guard([&] {
      // Finishing writes the last frame, then goes back to complete the stream's header and
      // seek table.
      const bool finished = FLAC__stream_encoder_finish(encoder_.get());
      sink_.Flush();
      if (sink_.error != 0) throw SystemFailure{sink_.error};
      if (!finished) Fail(EncoderState());
    });
  }

 private:
  const char* EncoderState() const {
    return FLAC__stream_encoder_get_resolved_state_string(encoder_.get());
  }
  // The system's failure first: the encoder's own follows from it.
  [[noreturn]] void Fail(const std::string& what) {
    if (sink_.error != 0) throw SystemFailure{sink_.error};
    throw EncoderFailure{what};
  }

  // In this order: the encoder, gone first, uses the others to its end.
  FileSink sink_;
  Block comments_, seekTable_, padding_;
  std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder_;
  std::vector<FLAC__int32> samples_;
};

std::unique_ptr<CodecSink> OpenFlacSink(int fd, const SoundTags& tags, CodecStatus& status) {
  std::unique_ptr<CodecSink> sink;
  status = Guard([&] { sink = std::make_unique<FlacSink>(fd, tags); });
  return status.ok() ? std::move(sink) : nullptr;
}

}  // namespace orvane::codec
