// The local time on a POSIX host, from the C library.

#include <ctime>

#include "platform/platform_internal.h"

namespace platform::internal {

bool HostLocalTime(std::tm& local) { return HostLocalTimeAt(std::time(nullptr), local); }

bool HostLocalTimeAt(std::time_t when, std::tm& local) { return localtime_r(&when, &local) != nullptr; }

}  // namespace platform::internal
