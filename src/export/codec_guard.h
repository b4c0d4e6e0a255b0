#pragma once
// Inside the codec module only: its failures as exceptions of its own, turned into a
// CodecStatus at the seam, so nothing thrown leaves the module.

#include <cerrno>
#include <new>
#include <string>

#include "export/codecs.h"

namespace orvane::codec {

struct SystemFailure {
  int err;
};
struct EncoderFailure {
  std::string what;
};

template <typename Operation>
CodecStatus Guard(Operation&& operation) noexcept {
  try {
    operation();
    return {};
  } catch (const SystemFailure& failure) {
    return {failure.err, {}};
  } catch (const EncoderFailure& failure) {
    return {0, failure.what.empty() ? std::string("unknown failure") : failure.what};
  } catch (const std::bad_alloc&) {
    return {ENOMEM, {}};
  } catch (...) {
    return {0, "unexpected failure"};
  }
}

}  // namespace orvane::codec
