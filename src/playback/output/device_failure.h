#pragma once
// The sound device's failures, as the engine reports them (FailureKind::kDevice).

#include <string>
#include <utility>

#include "platform/failure.h"

namespace orvane {

enum class DeviceFailure {
  kNotOpened = 1,  // the device could not be opened; the reason says why
  kLost = 2,       // the open device went away and could not be opened again
};

inline Failure DeviceFailed(DeviceFailure which, std::string reason) {
  return {{}, FailureKind::kDevice, static_cast<int>(which), std::move(reason)};
}

inline bool Is(const Failure& failure, DeviceFailure which) {
  return failure.kind == FailureKind::kDevice && failure.code == static_cast<int>(which);
}

}  // namespace orvane
