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
std::unique_ptr<CodecSink> OpenFlacSink(int fd, const SoundTags& tags, CodecStatus& status);
std::unique_ptr<CodecChain> OpenOpusChain(int bitrate, CodecStatus& status);
std::unique_ptr<CodecMeter> NewMeter();
std::optional<double> Integrated(const std::vector<const CodecMeter*>& meters);
CodecStatus AddFlacComments(const std::string& path, const std::vector<Comment>& comments);
CodecStatus CopyOpusWithComments(int in, int out, const std::vector<Comment>& comments);

// Shared by the module's files. An Ogg Opus comment header ("NAME=value" comments).
std::string OpusTagsPacket(const std::string& vendor, const std::vector<std::string>& comments);
// Writes all of `data`; SystemFailure when it cannot (ENOSPC for a write that stores nothing).
void WriteAll(int fd, const unsigned char* data, std::size_t length);

}  // namespace orvane::codec
