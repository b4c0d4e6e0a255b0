// The codec module's Ogg Opus files: the music resampled to 48 kHz (libsoxr), encoded as one
// continuous stream (libopus) and cut into files at packet boundaries (libogg).
//
// On the stream's time line packet k, decoded, gives the music's samples from k * 960 - D to
// (k + 1) * 960 - D, D being the encoder's look-ahead. A file that holds the music from A to B
// gets the packets from some before the one that holds A up to the one that holds B. A decoder
// started inside a stream needs music before the first sample it gives to settle: each frame's
// band energies are predicted from the frame before, and with the 80 ms RFC 7845 asks of a seek
// the first 50 ms after a join still measured 7 dB noisier than inside a file; with 400 ms none
// was. Its pre-skip drops what comes before A and its last page's granule position ends it
// at B, so that the files, decoded one after another, give the continuous music, each as long as
// its own to the sample. Its last packets hold the music that follows it, so a file is complete
// only once the stream has gone on far enough.

#include <ogg/ogg.h>
#include <opus/opus.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "export/codec_guard.h"
#include "export/codec_module.h"
#include "library/audio_format.h"

namespace orvane::codec {

namespace {

constexpr int kOpusRate = 48000;
constexpr int kPacketFrames = 960;  // 20 ms
constexpr std::int64_t kPreRollPackets = 20;
constexpr std::size_t kMaxPacketBytes = 1500;
constexpr std::size_t kResampledChunkFrames = 16384;

// The music's own frames, at 22,050 Hz, as a place on the 48 kHz time line.
std::int64_t OpusPlace(std::uint64_t frames) {
  return static_cast<std::int64_t>((frames * kOpusRate + kSampleRate / 2) / kSampleRate);
}

void PutLe16(std::string& out, unsigned value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

void PutLe32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

std::string CommentText(const SoundTags& tags) {
  std::vector<std::string> comments = {"TITLE=" + tags.title, "ALBUM=" + tags.album,
                                       std::string("ARTIST=") + kExportArtist,
                                       std::string("ALBUMARTIST=") + kExportArtist};
  if (tags.trackNumber > 0) comments.push_back("TRACKNUMBER=" + std::to_string(tags.trackNumber));
  if (tags.trackTotal > 0) comments.push_back("TRACKTOTAL=" + std::to_string(tags.trackTotal));
  comments.push_back(std::string("GENRE=") + kExportGenre);
  return OpusTagsPacket(opus_get_version_string(), comments);
}

// One file of the chain: its Ogg stream, written as its packets come.
class OpusFile {
 public:
  // Its music starts at `start` on the time line; its packets at `first`.
  OpusFile(int fd, const SoundTags& tags, std::int64_t first, std::int64_t start,
           std::int64_t lookAhead, int serial)
      : fd_(fd), first_(first), start_(start), preSkip_(start + lookAhead - first * kPacketFrames) {
    if (ogg_stream_init(&stream_, serial) != 0) throw std::bad_alloc();
    std::string head = "OpusHead";
    head.push_back(1);  // version
    head.push_back(kChannels);
    PutLe16(head, static_cast<unsigned>(preSkip_));
    PutLe32(head, kSampleRate);  // the music's own rate, for players that show it
    PutLe16(head, 0);            // output gain
    head.push_back(0);           // one stream, no channel mapping table
    Header(head, 0);
    Header(CommentText(tags), 1);
  }
  ~OpusFile() { ogg_stream_clear(&stream_); }
  OpusFile(const OpusFile&) = delete;
  OpusFile& operator=(const OpusFile&) = delete;

  std::int64_t first() const { return first_; }
  // The last packet it needs, once its end is known.
  std::int64_t last() const { return last_; }
  bool ended() const { return ended_; }

  void End(std::int64_t end, std::int64_t lookAhead) {
    end_ = end;
    last_ = std::max(first_, (end + lookAhead + kPacketFrames - 1) / kPacketFrames - 1);
    ended_ = true;
  }

  // Packet `index` of the stream, one of this file's.
  void Add(std::int64_t index, const std::vector<unsigned char>& bytes) {
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(bytes.data());
    packet.bytes = static_cast<long>(bytes.size());
    const bool last = ended_ && index == last_;
    packet.granulepos =
        last ? preSkip_ + (end_ - start_) : (index - first_ + 1) * ogg_int64_t{kPacketFrames};
    packet.packetno = 2 + (index - first_);
    packet.e_o_s = last ? 1 : 0;
    if (ogg_stream_packetin(&stream_, &packet) != 0) throw std::bad_alloc();
    ogg_page page;
    while (last ? ogg_stream_flush(&stream_, &page) : ogg_stream_pageout(&stream_, &page))
      Put(page);
  }

 private:
  void Header(const std::string& bytes, int number) {
    ogg_packet packet{};
    packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    packet.bytes = static_cast<long>(bytes.size());
    packet.b_o_s = number == 0 ? 1 : 0;
    packet.packetno = number;
    if (ogg_stream_packetin(&stream_, &packet) != 0) throw std::bad_alloc();
    // Each header on a page of its own, and the music from a fresh page, as RFC 7845 asks.
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page)) Put(page);
  }
  void Put(const ogg_page& page) {
    WriteAll(fd_, page.header, static_cast<std::size_t>(page.header_len));
    WriteAll(fd_, page.body, static_cast<std::size_t>(page.body_len));
  }

  int fd_;
  ogg_stream_state stream_;
  std::int64_t first_;  // its first packet
  std::int64_t start_;  // its first sample on the time line
  std::int64_t preSkip_;
  std::int64_t end_ = 0;
  std::int64_t last_ = 0;
  bool ended_ = false;
};

}  // namespace

class OpusChain final : public CodecChain {
 public:
  explicit OpusChain(int bitrate) {
    int error = OPUS_OK;
    encoder_ = opus_encoder_create(kOpusRate, kChannels, OPUS_APPLICATION_AUDIO, &error);
    if (error != OPUS_OK || encoder_ == nullptr) throw EncoderFailure{opus_strerror(error)};
    if (bitrate > 0 && opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(bitrate)) != OPUS_OK) {
      opus_encoder_destroy(encoder_);
      throw EncoderFailure{"the Opus encoder refuses a bitrate of " + std::to_string(bitrate)};
    }
    opus_int32 lookAhead = 0;
    opus_encoder_ctl(encoder_, OPUS_GET_LOOKAHEAD(&lookAhead));
    lookAhead_ = lookAhead;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t failed = nullptr;
    resampler_ = soxr_create(kSampleRate, kOpusRate, kChannels, &failed, &io, &quality, nullptr);
    if (failed != nullptr) {
      opus_encoder_destroy(encoder_);
      throw EncoderFailure{failed};
    }
    resampled_.resize(kResampledChunkFrames * kChannels);
    std::random_device seed;
    serials_.seed(seed());
  }
  ~OpusChain() override {
    soxr_delete(resampler_);
    opus_encoder_destroy(encoder_);
  }

  CodecStatus StartFile(int fd, const SoundTags& tags) override {
    return Guard([&] {
      const std::int64_t start = OpusPlace(inputFrames_);
      const std::int64_t holding = (start + lookAhead_) / kPacketFrames;
      const std::int64_t first = std::max<std::int64_t>(0, holding - kPreRollPackets);
      auto file = std::make_unique<OpusFile>(fd, tags, first, start, lookAhead_,
                                             static_cast<int>(serials_() & 0x7fffffff));
      // The packets it starts with may be made already.
      for (const auto& [index, bytes] : packets_)
        if (index >= first) file->Add(index, bytes);
      files_.push_back(std::move(file));
      current_ = true;
    });
  }

  CodecStatus Write(const std::int16_t* frames, std::size_t count) override {
    return Guard([&] {
      inputFrames_ += count;
      while (count > 0) {
        std::size_t used = 0, made = 0;
        if (soxr_error_t error = soxr_process(resampler_, frames, count, &used, resampled_.data(),
                                              kResampledChunkFrames, &made))
          throw EncoderFailure{error};
        Encode(resampled_.data(), made);
        frames += used * kChannels;
        count -= used;
      }
    });
  }

  CodecStatus EndFile() override {
    return Guard([&] {
      if (!current_) return;
      files_.back()->End(OpusPlace(inputFrames_), lookAhead_);
      current_ = false;
      Complete();
    });
  }

  CodecStatus DropFile() override {
    return Guard([&] {
      if (!current_) return;
      files_.pop_back();
      current_ = false;
    });
  }

  CodecStatus Finish() override {
    return Guard([&] {
      if (current_) files_.back()->End(OpusPlace(inputFrames_), lookAhead_);
      current_ = false;
      // What the resampler still holds: the last few milliseconds of the music.
      for (;;) {
        std::size_t made = 0;
        if (soxr_error_t error = soxr_process(resampler_, nullptr, 0, nullptr, resampled_.data(),
                                              kResampledChunkFrames, &made))
          throw EncoderFailure{error};
        if (made == 0) break;
        Encode(resampled_.data(), made);
      }
      // Silence after the music, until every file has its last packet.
      const std::vector<float> silence(kPacketFrames * kChannels, 0.0f);
      while (!files_.empty()) Encode(silence.data(), kPacketFrames);
    });
  }

  std::size_t Completed() const override { return completed_; }

 private:
  void Encode(const float* samples, std::size_t frames) {
    while (frames > 0) {
      const std::size_t take = std::min(frames, kPacketFrames - pending_.size() / kChannels);
      pending_.insert(pending_.end(), samples, samples + take * kChannels);
      samples += take * kChannels;
      frames -= take;
      if (pending_.size() < kPacketFrames * kChannels) continue;
      std::vector<unsigned char> bytes(kMaxPacketBytes);
      const opus_int32 length = opus_encode_float(encoder_, pending_.data(), kPacketFrames,
                                                  bytes.data(), kMaxPacketBytes);
      pending_.clear();
      if (length < 0) throw EncoderFailure{opus_strerror(length)};
      bytes.resize(static_cast<std::size_t>(length));
      const std::int64_t index = nextPacket_++;
      for (const auto& file : files_)
        if (index >= file->first() && (!file->ended() || index <= file->last()))
          file->Add(index, bytes);
      packets_.emplace_back(index, std::move(bytes));
      // Kept for the pre-roll of the file that starts next.
      while (packets_.size() > static_cast<std::size_t>(kPreRollPackets) + 2) packets_.pop_front();
      Complete();
    }
  }

  // The files whose last packet is written, from the front.
  void Complete() {
    while (!files_.empty() && files_.front()->ended() && files_.front()->last() < nextPacket_) {
      files_.pop_front();
      ++completed_;
    }
  }

  OpusEncoder* encoder_ = nullptr;
  soxr_t resampler_ = nullptr;
  std::vector<float> resampled_;
  std::vector<float> pending_;  // the music of the next packet
  std::int64_t lookAhead_ = 0;
  std::uint64_t inputFrames_ = 0;
  std::int64_t nextPacket_ = 0;
  std::deque<std::pair<std::int64_t, std::vector<unsigned char>>> packets_;
  std::deque<std::unique_ptr<OpusFile>> files_;  // not yet complete, in order
  bool current_ = false;                         // files_.back() is still being written
  std::size_t completed_ = 0;
  std::mt19937 serials_;
};

std::unique_ptr<CodecChain> OpenOpusChain(int bitrate, CodecStatus& status) {
  std::unique_ptr<CodecChain> chain;
  status = Guard([&] { chain = std::make_unique<OpusChain>(bitrate); });
  return status.ok() ? std::move(chain) : nullptr;
}

}  // namespace orvane::codec
