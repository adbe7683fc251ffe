// The environment and the local clock as the C library gives them. The
// clock is read afresh on every call, so that a test harness that fixes the
// time for the whole process (faketime) fixes it for the program too. The
// reading itself is the host's (clock_posix.cpp, clock_win.cpp).

#include <cstdlib>
#include <ctime>

#include "platform/platform.h"
#include "platform/platform_internal.h"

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
  std::tm local{};
  if (!internal::HostLocalTime(local)) return LocalDateTime{1970, 1, 1, 0, 0, 0};
  return LocalDateTime{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                       static_cast<uint16_t>(local.tm_mday),        static_cast<uint16_t>(local.tm_hour),
                       static_cast<uint16_t>(local.tm_min),         static_cast<uint16_t>(local.tm_sec)};
}

void SetClockForTesting(LocalDateTime (*reading)()) { g_clock_for_testing = reading; }

}  // namespace platform
