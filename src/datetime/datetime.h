// Calendar conversion between host timestamps (signed 32-bit seconds since
// 1970-01-01 00:00:00) and calendar dates, the TZ offset, and the clock.
// UnixToDate applies no time-zone correction; DateToUnix applies TZ.
#pragma once

#include <cstdint>

namespace datetime {

using UnixTime = int32_t;

struct CalendarDate {
  uint16_t year, month, day, hour, minute, second;
};

/// True when the year is divisible by 4 (no century rule: 1970 to 2038).
bool IsLeapYear(uint16_t year);

/// The calendar fields of t as stored; 0 and negative values give 1970-01-01 00:00:00.
CalendarDate UnixToDate(UnixTime t);

/// The length of ShortDate's text.
constexpr int kShortDateLength = 8;

/// The date of t as the listing shows it, "MM/DD/YY" (years before 2000
/// as 70 to 99, later ones as 00 and on), written at `out`.
void ShortDate(UnixTime t, char (&out)[kShortDateLength]);

/// Seconds since 1970 for a local date, less the TZ offset, in wrapping
/// signed 32-bit arithmetic; month must be 1 to 12.
UnixTime DateToUnix(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second);

/// The offset in hours that the TZ variable selects from the zone table, read afresh.
int8_t TzOffsetHours();

/// 00:00:00 of the current local date as a host timestamp.
UnixTime TodayStartUnix();

/// TodayStartUnix as a run asks it for every file: worked out again only
/// when the clock's date has been read afresh since `kept` was set.
struct KeptDayStart {
  bool known = false;
  uint64_t reading = 0;
  UnixTime start = 0;
};
UnixTime TodayStartUnix(KeptDayStart& kept);

}  // namespace datetime
