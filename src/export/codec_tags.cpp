// The codec module's tag editing: Vorbis comments added to a FLAC file through libFLAC's
// metadata editor, and to an Ogg Opus stream's OpusTags packet through libogg.

#include <FLAC/metadata.h>
#include <ogg/ogg.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "export/codec_guard.h"
#include "export/codec_module.h"

namespace orvane::codec {

namespace {

// Lowest byte first: 10 01 00 00 in hex gives 16 + 256 = 272. The top byte is widened to unsigned
// before its shift, as a value of 128 or more would not fit a signed int. Four readable bytes are
// the caller's to ensure.
std::uint32_t ReadLe32(const unsigned char* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

void AppendLe32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

// Rewinds first, so the result does not depend on where the descriptor stood; it is left at the
// end of the file.
std::string ReadAll(int fd) {
  if (lseek(fd, 0, SEEK_SET) < 0) throw SystemFailure{errno};
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw SystemFailure{errno};
    if (got == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

// The OpusTags packet with `comments` added after its own.
std::string TagsWith(const unsigned char* packet, std::size_t length,
                     const std::vector<Comment>& comments) {
  const auto bad = [] { return EncoderFailure{"the Opus stream's comment header is malformed"}; };
  // 16 bytes is the smallest packet: 8 of magic, 4 of vendor length and 4 of comment count. This
  // also keeps the subtraction in the vendor check from wrapping below zero.
  if (length < 16 || std::memcmp(packet, "OpusTags", 8) != 0) throw bad();
  std::size_t at = 8;
  const std::uint32_t vendorLength = ReadLe32(packet + at);
  at += 4;
  // The vendor text must leave 4 bytes for the count read after it. In a 16-byte packet only a
  // vendor length of 0 passes: 16 - 12 - 4.
  if (vendorLength > length - at - 4) throw bad();
  const std::string vendor(reinterpret_cast<const char*>(packet + at), vendorLength);
  at += vendorLength;
  const std::uint32_t count = ReadLe32(packet + at);
  at += 4;
  std::vector<std::string> kept;
  for (std::uint32_t i = 0; i < count; ++i) {
    // `at` never passes `length`, so the difference cannot wrap. A count larger than the packet
    // can hold ends here, not in a read past the end.
    if (length - at < 4) throw bad();
    const std::uint32_t size = ReadLe32(packet + at);
    at += 4;
    if (size > length - at) throw bad();
    kept.emplace_back(reinterpret_cast<const char*>(packet + at), size);
    at += size;
  }
  // Added comments follow the existing ones and replace none: a name already present then appears
  // twice.
  for (const Comment& c : comments) kept.push_back(c.first + "=" + c.second);
  return OpusTagsPacket(vendor, kept);
}

}  // namespace

// Every text is preceded by its length in 4 bytes, and the list by its count. Vendor "ab" with the
// one comment "A=b" gives 8 + 4 + 2 + 4 + 4 + 3 = 25 bytes.
std::string OpusTagsPacket(const std::string& vendor, const std::vector<std::string>& comments) {
  std::string out = "OpusTags";
  AppendLe32(out, static_cast<std::uint32_t>(vendor.size()));
  out += vendor;
  AppendLe32(out, static_cast<std::uint32_t>(comments.size()));
  for (const std::string& comment : comments) {
    AppendLe32(out, static_cast<std::uint32_t>(comment.size()));
    out += comment;
  }
  return out;
}

// write may take only part of the data, so the loop goes on from where it stopped.
void WriteAll(int fd, const unsigned char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t put = write(fd, data, length);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw SystemFailure{errno};
    // A result of 0 sets no errno and would repeat for ever, so it is reported as a full disk.
    if (put == 0) throw SystemFailure{ENOSPC};
    data += put;
    length -= static_cast<std::size_t>(put);
  }
}

void DoAddFlacComments(const std::string& path, const std::vector<Comment>& comments) {
  struct ChainDeleter {
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
  };
  std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain(FLAC__metadata_chain_new());
  if (!chain) throw std::bad_alloc();
  // For a file that could not be opened this throws SystemFailure itself; otherwise it returns the
  // exception for the caller to throw. EIO stands in for an errno of 0, which a CodecStatus would
  // take as no system failure.
  const auto fail = [&](FLAC__Metadata_Chain* c) -> EncoderFailure {
    const FLAC__Metadata_ChainStatus status = FLAC__metadata_chain_status(c);
    if (status == FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE)
      throw SystemFailure{errno ? errno : EIO};
    return EncoderFailure{FLAC__Metadata_ChainStatusString[status]};
  };
  if (!FLAC__metadata_chain_read(chain.get(), path.c_str())) throw fail(chain.get());
  struct IteratorDeleter {
    void operator()(FLAC__Metadata_Iterator* it) const { FLAC__metadata_iterator_delete(it); }
  };
  // Declared after `chain`, so it is deleted before the chain it walks.
  std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> it(FLAC__metadata_iterator_new());
  if (!it) throw std::bad_alloc();
  FLAC__metadata_iterator_init(it.get(), chain.get());
  FLAC__StreamMetadata* block = nullptr;
  // Stops at the first comment block. If there is none, the iterator is left on the last block,
  // and the new one goes in after it. The chain owns the block either way.
  do {
    if (FLAC__metadata_iterator_get_block_type(it.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
      block = FLAC__metadata_iterator_get_block(it.get());
  } while (block == nullptr && FLAC__metadata_iterator_next(it.get()));
  if (block == nullptr) {
    block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (block == nullptr || !FLAC__metadata_iterator_insert_block_after(it.get(), block))
      throw std::bad_alloc();
  }
  for (const Comment& c : comments) {
    // The entry's text is allocated by the call below; appending with `false` for copy hands that
    // memory to the block, so it is not freed here.
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, c.first.c_str(),
                                                                        c.second.c_str()) ||
        !FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false))
      throw std::bad_alloc();
  }
  // Cleared so that a nonzero value afterwards comes from this write and not from an earlier call.
  errno = 0;
  // `true` lets the change in size be taken from the file's padding, which avoids rewriting the
  // audio when there is room; `false` leaves the file's old times and permissions unpreserved.
  if (!FLAC__metadata_chain_write(chain.get(), true, false)) {
    // Saved at once, before another call can change it. It is used only for the statuses that come
    // from a file operation.
    const int err = errno;
    const FLAC__Metadata_ChainStatus status = FLAC__metadata_chain_status(chain.get());
    if (err != 0 && (status == FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR ||
                     status == FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE ||
                     status == FLAC__METADATA_CHAIN_STATUS_RENAME_ERROR))
      throw SystemFailure{err};
    throw EncoderFailure{FLAC__Metadata_ChainStatusString[status]};
  }
}

// Copies each page unchanged except the second, which is rebuilt with the added comments. `out` is
// written along the way, so a failure can leave it incomplete.
void DoCopyOpusWithComments(int in, int out, const std::vector<Comment>& comments) {
  const std::string stream = ReadAll(in);
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  struct SyncClear {
    ogg_sync_state* s;
    ~SyncClear() { ogg_sync_clear(s); }
  } syncClear{&sync};
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(stream.size()));
  std::memcpy(buffer, stream.data(), stream.size());
  ogg_sync_wrote(&sync, static_cast<long>(stream.size()));

  ogg_page page;
  for (long index = 0; ogg_sync_pageout(&sync, &page) == 1; ++index) {
    // Page 0 holds the Opus identification header and page 1 the comment header.
    if (index != 1) {
      WriteAll(out, page.header, static_cast<std::size_t>(page.header_len));
      WriteAll(out, page.body, static_cast<std::size_t>(page.body_len));
      continue;
    }
    // libsndfile gives the comment header a page of its own; one that ends inside it (a last
    // lacing value of 255) would need the pages after it renumbered.
    const int segments = page.header[26];
    if (ogg_page_continued(&page) || segments == 0 || page.header[26 + segments] == 255)
      throw EncoderFailure{"the Opus stream's comment header is not on a page of its own"};
    const std::string tags = TagsWith(page.body, static_cast<std::size_t>(page.body_len), comments);
    ogg_stream_state os;
    if (ogg_stream_init(&os, ogg_page_serialno(&page)) != 0) throw std::bad_alloc();
    struct StreamClear {
      ogg_stream_state* s;
      ~StreamClear() { ogg_stream_clear(s); }
    } streamClear{&os};
    // A new stream state would number its pages from 0. Keeping the old page's number and serial
    // lets the pages after it follow on unchanged.
    os.pageno = ogg_page_pageno(&page);
    os.b_o_s = 1;  // the stream began on the page before
    os.packetno = 1;
    ogg_packet packet{};
    // The cast is only for ogg_packet's non-const pointer: ogg_stream_packetin copies the bytes
    // and does not change `tags`.
    packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(tags.data()));
    packet.bytes = static_cast<long>(tags.size());
    packet.granulepos = 0;
    packet.packetno = 1;
    ogg_stream_packetin(&os, &packet);
    ogg_page rewritten;
    if (ogg_stream_flush(&os, &rewritten) == 0) throw std::bad_alloc();
    // `rewritten` points into memory of `os`, so it is written out before the next flush.
    WriteAll(out, rewritten.header, static_cast<std::size_t>(rewritten.header_len));
    WriteAll(out, rewritten.body, static_cast<std::size_t>(rewritten.body_len));
    // A page has at most 255 lacing values, and a packet ends with one below 255, so the largest
    // that fits is 254 × 255 + 254 = 65,024 bytes. Anything left for a second page would upset the
    // numbering of the pages that follow.
    if (ogg_stream_flush(&os, &rewritten) != 0)
      throw EncoderFailure{"the Opus stream's comments do not fit on one page"};
  }
}

CodecStatus AddFlacComments(const std::string& path, const std::vector<Comment>& comments) {
  return Guard([&] { DoAddFlacComments(path, comments); });
}

CodecStatus CopyOpusWithComments(int in, int out, const std::vector<Comment>& comments) {
  return Guard([&] { DoCopyOpusWithComments(in, out, comments); });
}

}  // namespace orvane::codec
