#pragma once
// The seam to the export's codec module (liborvane-export-codecs.so), which alone links
// libsndfile, libsoxr, libebur128, libFLAC and libogg: the program loads it the first time an
// export runs, so none of those libraries is loaded to start the player. Nothing thrown crosses
// the seam; each operation says how it went in a CodecStatus.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "export/export_plan.h"

namespace orvane {

struct CodecStatus {
  int systemError = 0;  // an errno value: the file's own failure
  std::string encoder;  // else, when not empty, the encoder's or tag editor's words
  bool ok() const { return systemError == 0 && encoder.empty(); }
};

struct SoundTags {
  std::string title;
  std::string album;
  int trackNumber = 0;       // 0: none
  int trackTotal = 0;        // 0: none
  std::uint64_t frames = 0;  // the music's length as the export began, for FLAC's seek table
};

using Comment = std::pair<std::string, std::string>;

// One exported FLAC or WAV file being written: both take the tracks' 16-bit frames bit for bit.
// FLAC's own encoder writes FLAC, with a seek table; libsndfile writes WAV.
class CodecSink {
 public:
  virtual ~CodecSink() = default;
  // Interleaved 16-bit stereo frames at 22,050 Hz.
  virtual CodecStatus Write(const std::int16_t* frames, std::size_t count) = 0;
  // Writes what is still held back and completes the file.
  virtual CodecStatus Finish() = 0;
};

// Ogg Opus files cut from one continuous stream (see codec_opus.cpp): the music of a list or a
// group is resampled to 48 kHz and encoded as one, and each file gets the packets that cover its
// part, its pre-skip and its end set so that the files decoded one after another give the
// continuous music, each as long as its own. A file's last packets hold the music after it, so
// it is complete only once the stream has gone on a little.
class CodecChain {
 public:
  virtual ~CodecChain() = default;
  // The next file begins where the music written so far ends; it is written to `fd`, which
  // stays the caller's.
  virtual CodecStatus StartFile(int fd, const SoundTags& tags) = 0;
  // Interleaved 16-bit stereo frames at 22,050 Hz.
  virtual CodecStatus Write(const std::int16_t* frames, std::size_t count) = 0;
  // The file started last ends where the music written so far ends.
  virtual CodecStatus EndFile() = 0;
  // The file started last is given up: nothing more is written to it.
  virtual CodecStatus DropFile() = 0;
  // Ends the stream: every file is complete.
  virtual CodecStatus Finish() = 0;
  // How many of the files, counted from the first, are complete.
  virtual std::size_t Completed() const = 0;
};

// An EBU R128 measurement of 22,050 Hz stereo.
class CodecMeter {
 public:
  virtual ~CodecMeter() = default;
  virtual bool Add(const std::int16_t* frames, std::size_t count) = 0;
  virtual std::optional<double> Integrated() const = 0;
  virtual double Peak() const = 0;
};

class Codecs {
 public:
  // Writes to `fd`, which stays the caller's; `status` says why there is none. A FLAC file
  // keeps room (padding) that AddFlacComments gives to the tags it adds.
  virtual std::unique_ptr<CodecSink> OpenSink(int fd, ExportFormat format, const SoundTags& tags,
                                              CodecStatus& status) = 0;
  // `bitrate` in bits per second; 0: the encoder's own choice.
  virtual std::unique_ptr<CodecChain> OpenOpusChain(int bitrate, CodecStatus& status) = 0;
  virtual std::unique_ptr<CodecMeter> NewMeter() = 0;
  // The integrated loudness of the meters' music taken together.
  virtual std::optional<double> Integrated(const std::vector<const CodecMeter*>& meters) = 0;
  virtual CodecStatus AddFlacComments(const std::string& path,
                                      const std::vector<Comment>& comments) = 0;
  virtual CodecStatus CopyOpusWithComments(int in, int out,
                                           const std::vector<Comment>& comments) = 0;

 protected:
  ~Codecs() = default;
};

// The module exports one C function, kCodecsEntryPoint, that describes it: the version of this
// seam it was built against, and its codecs. A module of another version is refused as it
// loads, so the version changes with every change to the classes above.
// 2: the module's description; 3: CodecChain, the track total and frames in SoundTags
inline constexpr std::uint32_t kCodecsAbiVersion = 3;
struct CodecsModuleEntry {
  std::uint32_t abiVersion;
  Codecs* codecs;
};
inline constexpr char kCodecsEntryPoint[] = "orvane_export_codecs";

// On the program's side:

// The encoder, the resampler or the tag editor refused, or the module could not be loaded;
// what() says why.
class EncoderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The module's codecs, loaded on the first call; EncoderError when it cannot be loaded.
Codecs& LoadedCodecs();

// FileError for the file's own failure (std::bad_alloc for a lack of memory), EncoderError
// for the encoder's.
void ThrowIfFailed(const CodecStatus& status);

}  // namespace orvane
