// The local time on a POSIX host, from the C library.

#include <ctime>

#include "platform/platform_internal.h"

namespace platform::internal {

bool HostLocalTime(std::tm& local) {
  const std::time_t now = std::time(nullptr);
  return localtime_r(&now, &local) != nullptr;
}

}  // namespace platform::internal
