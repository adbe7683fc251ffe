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
int64_t (*g_seconds_for_testing)() = nullptr;

// The second ReadLocalDate read last and the date the C library gave for
// it: within the same second of the host's clock the date is the same, so
// the new-files test of a million files asks the C library about once.
struct KeptSecond {
  bool known = false;
  int64_t second = 0;
  LocalDate date{};
};

KeptSecond g_kept;

int64_t HostSeconds() {
  return g_seconds_for_testing != nullptr ? g_seconds_for_testing() : static_cast<int64_t>(std::time(nullptr));
}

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

LocalDate ReadLocalDate() {
  // Numbers the readings made afresh, over the whole process, so that no
  // two are alike.
  static uint64_t readings = 0;
  if (g_clock_for_testing != nullptr) {
    const LocalDateTime now = g_clock_for_testing();
    return LocalDate{now.year, now.month, now.day, ++readings};
  }
  const int64_t now = HostSeconds();
  if (g_kept.known && now == g_kept.second) return g_kept.date;
  g_kept.known = false;
  std::tm local{};
  if (!internal::HostLocalTimeAt(static_cast<std::time_t>(now), local)) return LocalDate{1970, 1, 1, ++readings};
  g_kept.date = LocalDate{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                          static_cast<uint16_t>(local.tm_mday), ++readings};
  g_kept.second = now;
  g_kept.known = true;
  return g_kept.date;
}

void internal::ResetClock() { g_kept = KeptSecond{}; }

void SetHostSecondsForTesting(int64_t (*seconds)()) {
  g_seconds_for_testing = seconds;
  g_kept = KeptSecond{};
}

}  // namespace platform
