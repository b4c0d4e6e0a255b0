#pragma once
// One exported sound file being written, through the codec module (see export/codecs.h): the
// tracks' frames go in, FLAC, WAV or Ogg Opus comes out.

#include <cstdint>
#include <memory>

#include "export/codecs.h"
#include "export/export_plan.h"

namespace orvane {

class SoundFileWriter {
 public:
  // Writes to `fd` (opened for reading and writing, empty), which stays the caller's. A failure
  // of the file throws FileError with the system's code; one of the encoder, EncoderError.
  SoundFileWriter(int fd, ExportFormat format, const SoundTags& tags);
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  // Interleaved 16-bit stereo frames at 22,050 Hz.
  void Write(const std::int16_t* frames, std::size_t count);
  // Writes what is still held back and completes the file.
  void Finish();

 private:
  std::unique_ptr<CodecSink> sink_;
};

}  // namespace orvane
