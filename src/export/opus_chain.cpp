/*
 * Passes the stream's calls on to one codec chain, opened in the constructor, and turns a failed
 * status into an exception.
 */
#include "export/opus_chain.h"

namespace orvane {

OpusChainWriter::OpusChainWriter(int bitrate) {
  CodecStatus status;
  // A refusal throws before construction completes, so no writer exists without an opened chain.
  chain_ = LoadedCodecs().OpenOpusChain(bitrate, status);
  ThrowIfFailed(status);
}

OpusChainWriter::~OpusChainWriter() = default;

void OpusChainWriter::StartFile(int fd, const SoundTags& tags) {
  ThrowIfFailed(chain_->StartFile(fd, tags));
}

void OpusChainWriter::Write(const std::int16_t* frames, std::size_t count) {
  ThrowIfFailed(chain_->Write(frames, count));
}

void OpusChainWriter::EndFile() {
  ThrowIfFailed(chain_->EndFile());
}

void OpusChainWriter::DropFile() {
  ThrowIfFailed(chain_->DropFile());
}

void OpusChainWriter::Finish() {
  ThrowIfFailed(chain_->Finish());
}

}  // namespace orvane
