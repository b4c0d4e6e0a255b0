#pragma once
// One exported sound file being written through libsndfile: FLAC and WAV as the tracks' own
// 16-bit frames, bit for bit; Ogg Opus resampled to 48 kHz by libsoxr first (Opus knows no
// 22,050 Hz), its encoder delay covered by the pre-skip libsndfile writes and its end by the
// last page's granule position, so it decodes to the music's own length.

#include <cstdint>
#include <memory>
#include <string>

#include "export/export_plan.h"

namespace orvane {

struct SoundTags {
  std::string title;
  std::string album;
  int trackNumber = 0;  // 0: none
};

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
  struct State;
  std::unique_ptr<State> state_;
};

// The encoder or the resampler refused; what() is its own words.
class EncoderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orvane
