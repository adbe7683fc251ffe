// What the POSIX files of the platform layer share among themselves. Only
// the *_posix.cpp files include this header.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace platform::internal {

/// The output hooks' result for a failed call with errno `error`, its
/// reason noted (output_file_posix.cpp).
OutputResult OutputFailure(int error);

/// Writes all of `bytes` to a descriptor, again after EINTR; false when a
/// write failed or wrote nothing.
bool WriteAllToDescriptor(int descriptor, std::string_view bytes);

}  // namespace platform::internal
