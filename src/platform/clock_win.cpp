// The local time on Windows, from the C runtime. The time zone is read
// again each time (TZ with it), as the C library does on a POSIX host.

#include <ctime>

#include "platform/platform_internal.h"

namespace platform::internal {

bool HostLocalTime(std::tm& local) { return HostLocalTimeAt(std::time(nullptr), local); }

bool HostLocalTimeAt(std::time_t when, std::tm& local) {
  _tzset();
  return localtime_s(&local, &when) == 0;
}

}  // namespace platform::internal
