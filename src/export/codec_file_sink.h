#pragma once
// Inside the codec module only: the file an encoder writes to.

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace orvane::codec {

// The encoders write through this, so a failing write keeps the system's own code (a full disk
// reads "Disk full", not the library's paraphrase). The encoders write a frame at a time and
// ask where they are after each: the writes are gathered here and the position kept, so the
// file sees few large writes and no seek it does not need.
struct FileSink {
  static constexpr std::size_t kBufferBytes = 1 << 18;
  int fd;
  int error = 0;
  std::int64_t position = 0;  // where the next byte goes, buffered ones counted
  std::vector<char> buffer;

  bool Flush() {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t put = write(fd, buffer.data() + done, buffer.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        // A write that stores nothing means there is no room for the rest.
        if (error == 0) error = put < 0 ? errno : ENOSPC;
        buffer.clear();
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    buffer.clear();
    return true;
  }
};

}  // namespace orvane::codec
