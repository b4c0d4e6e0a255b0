#pragma once
// Per-track Ogg Opus files cut from one continuous stream, through the codec module (see
// CodecChain in export/codecs.h): a list's or a group's files, decoded one after another, give
// the music without a seam.

#include <cstdint>
#include <memory>

#include "export/codecs.h"

namespace orvane {

class OpusChainWriter {
 public:
  // `bitrate` in bits per second; 0: the encoder's own choice. A failure of a file throws
  // FileError with the system's code; one of the encoder, EncoderError.
  explicit OpusChainWriter(int bitrate);
  ~OpusChainWriter();
  OpusChainWriter(const OpusChainWriter&) = delete;
  OpusChainWriter& operator=(const OpusChainWriter&) = delete;

  // The next file starts here, written to `fd`, which stays the caller's.
  void StartFile(int fd, const SoundTags& tags);
  // Interleaved 16-bit stereo frames at 22,050 Hz.
  void Write(const std::int16_t* frames, std::size_t count);
  void EndFile();
  void DropFile();
  void Finish();
  // How many files, from the first, are complete.
  std::size_t Completed() const { return chain_->Completed(); }

 private:
  std::unique_ptr<CodecChain> chain_;
};

}  // namespace orvane
