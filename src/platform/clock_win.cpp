// The local time on Windows, from the C runtime. The time zone is read
// again each time (TZ with it), as the C library does on a POSIX host.

#include <ctime>

#include "platform/platform_internal.h"

namespace platform::internal {

bool HostLocalTime(std::tm& local) {
  _tzset();
  const std::time_t now = std::time(nullptr);
  return localtime_s(&local, &now) == 0;
}

}  // namespace platform::internal
