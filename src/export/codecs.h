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
  int trackNumber = 0;  // 0: none
};

using Comment = std::pair<std::string, std::string>;

// One exported sound file being written. FLAC and WAV take the tracks' 16-bit frames bit for
// bit; Ogg Opus is resampled to 48 kHz first (Opus knows no 22,050 Hz), its encoder delay
// covered by the pre-skip and its end by the last page's granule position, so it decodes to the
// music's own length.
class CodecSink {
 public:
  virtual ~CodecSink() = default;
  // Interleaved 16-bit stereo frames at 22,050 Hz.
  virtual CodecStatus Write(const std::int16_t* frames, std::size_t count) = 0;
  // Writes what is still held back and completes the file.
  virtual CodecStatus Finish() = 0;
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
  // Writes to `fd`, which stays the caller's; `status` says why there is none. A FLAC file's
  // comments keep room (a COMMENT of blanks) that AddFlacComments gives to the tags it adds.
  virtual std::unique_ptr<CodecSink> OpenSink(int fd, ExportFormat format, const SoundTags& tags,
                                              CodecStatus& status) = 0;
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
inline constexpr std::uint32_t kCodecsAbiVersion = 2;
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
