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

// The day ReadLocalDate read last: its date, and the host seconds of its
// first moment and of the next day's.
struct KeptDay {
  bool known = false;
  LocalDate date{};
  int64_t start = 0;
  int64_t next = 0;
};

KeptDay g_day;

int64_t HostSeconds() {
  return g_seconds_for_testing != nullptr ? g_seconds_for_testing() : static_cast<int64_t>(std::time(nullptr));
}

// The host seconds of 00:00:00 of the local day `days` after that of
// `local`, as the C library counts them (summer time included); false
// when it cannot tell.
bool MidnightAfter(const std::tm& local, int days, int64_t& seconds) {
  std::tm midnight{};
  midnight.tm_year = local.tm_year;
  midnight.tm_mon = local.tm_mon;
  midnight.tm_mday = local.tm_mday + days;
  midnight.tm_isdst = -1;
  const std::time_t when = std::mktime(&midnight);
  if (when == static_cast<std::time_t>(-1)) return false;
  seconds = static_cast<int64_t>(when);
  return true;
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
  if (g_day.known && now >= g_day.start && now < g_day.next) return g_day.date;
  g_day.known = false;
  std::tm local{};
  if (!internal::HostLocalTimeAt(static_cast<std::time_t>(now), local)) return LocalDate{1970, 1, 1, ++readings};
  g_day.date = LocalDate{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                         static_cast<uint16_t>(local.tm_mday), ++readings};
  // A day whose bounds the C library cannot tell, or that the reading does
  // not lie in (a midnight that summer time leaves out), is not kept.
  g_day.known = MidnightAfter(local, 0, g_day.start) && MidnightAfter(local, 1, g_day.next) && now >= g_day.start &&
                now < g_day.next;
  return g_day.date;
}

void internal::ResetClock() { g_day = KeptDay{}; }

void SetHostSecondsForTesting(int64_t (*seconds)()) {
  g_seconds_for_testing = seconds;
  g_day = KeptDay{};
}

}  // namespace platform
