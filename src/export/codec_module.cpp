// The codec module's entry point: the table of its operations.

#include "export/codec_module.h"

namespace orvane::codec {

namespace {

// Gives the program one C entry point to the codec operations. The entry pairs an ABI version with
// a stateless table whose methods forward to the module's free functions. Those calls keep their
// codec:: prefix because a bare name would find the method itself.
class Table final : public Codecs {
 public:
  std::unique_ptr<CodecSink> OpenSink(int fd, ExportFormat format, const SoundTags& tags,
                                      CodecStatus& status) override {
    // FLAC has an encoder path of its own; any other format value goes to the general sink.
    return format == ExportFormat::kFlac ? codec::OpenFlacSink(fd, tags, status)
                                         : codec::OpenSink(fd, format, tags, status);
  }
  std::unique_ptr<CodecChain> OpenOpusChain(int bitrate, CodecStatus& status) override {
    return codec::OpenOpusChain(bitrate, status);
  }
  std::unique_ptr<CodecMeter> NewMeter() override { return codec::NewMeter(); }
  std::optional<double> Integrated(const std::vector<const CodecMeter*>& meters) override {
    return codec::Integrated(meters);
  }
  CodecStatus AddFlacComments(const std::string& path,
                              const std::vector<Comment>& comments) override {
    return codec::AddFlacComments(path, comments);
  }
  CodecStatus CopyOpusWithComments(int in, int out, const std::vector<Comment>& comments) override {
    return codec::CopyOpusWithComments(in, out, comments);
  }
};

}  // namespace

}  // namespace orvane::codec

extern "C" __attribute__((visibility("default"))) const orvane::CodecsModuleEntry*
orvane_export_codecs() {
  // Built on the first call and shared by later ones, so callers must not free the entry or its
  // table.
  static orvane::codec::Table table;
  static const orvane::CodecsModuleEntry entry = {orvane::kCodecsAbiVersion, &table};
  return &entry;
}
