/*
 * Drives one codec sink, passing each status to ThrowIfFailed; the destructor does not call
 * Finish, so the caller must do so after the last Write.
 */
#include "export/sound_file_writer.h"

namespace orvane {

SoundFileWriter::SoundFileWriter(int fd, ExportFormat format, const SoundTags& tags) {
  CodecStatus status;
  sink_ = LoadedCodecs().OpenSink(fd, format, tags, status);
  ThrowIfFailed(status);
}

SoundFileWriter::~SoundFileWriter() = default;

void SoundFileWriter::Write(const std::int16_t* frames, std::size_t count) {
  ThrowIfFailed(sink_->Write(frames, count));
}

void SoundFileWriter::Finish() {
  ThrowIfFailed(sink_->Finish());
}

}  // namespace orvane
