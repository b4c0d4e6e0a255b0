#pragma once
// Inside the codec module only: what each of its files provides to the table it exports.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/codecs.h"

namespace orvane::codec {

std::unique_ptr<CodecSink> OpenSink(int fd, ExportFormat format, const SoundTags& tags,
                                    CodecStatus& status);
std::unique_ptr<CodecMeter> NewMeter();
std::optional<double> Integrated(const std::vector<const CodecMeter*>& meters);
CodecStatus AddFlacComments(const std::string& path, const std::vector<Comment>& comments);
CodecStatus CopyOpusWithComments(int in, int out, const std::vector<Comment>& comments);

}  // namespace orvane::codec
