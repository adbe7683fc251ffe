// The environment and the local clock as the C runtime gives them. The
// clock is read afresh on every call, and the time zone with it (TZ is read
// again each time), as the C library does on a POSIX host.

#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

namespace platform {
namespace {

LocalDateTime (*g_clock_for_testing)() = nullptr;

}  // namespace

std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

LocalDateTime ReadLocalClock() {
  if (g_clock_for_testing != nullptr) return g_clock_for_testing();
  _tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_s(&local, &now) != 0) return LocalDateTime{1970, 1, 1, 0, 0, 0};
  return LocalDateTime{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                       static_cast<uint16_t>(local.tm_mday),        static_cast<uint16_t>(local.tm_hour),
                       static_cast<uint16_t>(local.tm_min),         static_cast<uint16_t>(local.tm_sec)};
}

void SetClockForTesting(LocalDateTime (*reading)()) { g_clock_for_testing = reading; }

}  // namespace platform
