// Calendar conversion, the TZ zone table and the clock readings built on it.
#include "datetime/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

namespace {

struct TzScope {
  explicit TzScope(const char* value) {
    if (value) {
      setenv("TZ", value, 1);
    } else {
      unsetenv("TZ");
    }
  }
  ~TzScope() { unsetenv("TZ"); }
};

platform::LocalDateTime g_reading;
platform::LocalDateTime FixedClock() { return g_reading; }

TEST(UnixToDate, BoundariesAndLeapDays) {
  struct Case {
    int32_t t;
    datetime::CalendarDate expected;
    const char* note;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}, "epoch"},
      {-1, {1970, 1, 1, 0, 0, 0}, "negative values do not go before 1970"},
      {1, {1970, 1, 1, 0, 0, 1}, "one second"},
      {86399, {1970, 1, 1, 23, 59, 59}, "last second of the first day"},
      {86400, {1970, 1, 2, 0, 0, 0}, "second day"},
      {946684800, {2000, 1, 1, 0, 0, 0}, "2000"},
      {951782400, {2000, 2, 29, 0, 0, 0}, "2000 is a leap year"},
      {951868800, {2000, 3, 1, 0, 0, 0}, "after the leap day"},
      {68169600, {1972, 2, 29, 0, 0, 0}, "first leap day"},
      {2147483647, {2038, 1, 19, 3, 14, 7}, "the last timestamp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    datetime::CalendarDate d = datetime::UnixToDate(c.t);
    EXPECT_EQ(d.year, c.expected.year);
    EXPECT_EQ(d.month, c.expected.month);
    EXPECT_EQ(d.day, c.expected.day);
    EXPECT_EQ(d.hour, c.expected.hour);
    EXPECT_EQ(d.minute, c.expected.minute);
    EXPECT_EQ(d.second, c.expected.second);
  }
}

// The year found by whole cycles of four years must be the one found by
// subtracting year lengths from 1970 one by one, at every year boundary.
TEST(UnixToDate, YearBoundariesMatchYearByYearCounting) {
  int64_t start = 0;
  for (uint16_t year = 1970; year < 2038; ++year) {
    int64_t next = start + (datetime::IsLeapYear(year) ? 366 : 365) * int64_t{86400};
    for (int64_t t : {start, start + 1, next - 1}) {
      if (t <= 0) continue;
      SCOPED_TRACE(t);
      datetime::CalendarDate d = datetime::UnixToDate(static_cast<int32_t>(t));
      EXPECT_EQ(d.year, year);
      EXPECT_EQ(d.month, t == next - 1 ? 12 : 1);
      EXPECT_EQ(d.day, t == next - 1 ? 31 : 1);
    }
    start = next;
  }
}

TEST(DateToUnix, InvertsUnixToDateWithoutOffset) {
  TzScope tz(nullptr);
  for (int64_t t = 1; t <= 2147483647; t += 7919 * 3607) {
    datetime::CalendarDate d = datetime::UnixToDate(static_cast<int32_t>(t));
    ASSERT_EQ(datetime::DateToUnix(d.year, d.month, d.day, d.hour, d.minute, d.second), t);
  }
  EXPECT_EQ(datetime::DateToUnix(1997, 1, 9, 0, 0, 0), 852768000);
  EXPECT_EQ(datetime::DateToUnix(1969, 3, 1, 0, 0, 0), datetime::DateToUnix(1970, 3, 1, 0, 0, 0));
}

TEST(DateToUnix, WrapsPast2038) {
  TzScope tz(nullptr);
  // 2038-01-19 03:14:08 is one second past the signed 32-bit range.
  EXPECT_EQ(datetime::DateToUnix(2038, 1, 19, 3, 14, 8), INT32_MIN);
}

TEST(TzOffsetHours, ZoneTableIsExactAfterUpperCasing) {
  struct Case {
    const char* tz;
    int offset;
  } cases[] = {
      {nullptr, 0},   {"", 0},          {"EST5", 0},   {" EST05", 0},    {"EST05 ", 0},
      {"EST05", -5},  {"est05edt", -6}, {"CST06", -6}, {"CsT06cDt", -7}, {"PST08PDT", -9},
      {"BST11", -11}, {"CET-1", 1},     {"CET-01", 1}, {"EST-10", 10},   {"wst-8", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz ? c.tz : "(unset)");
    TzScope tz(c.tz);
    EXPECT_EQ(datetime::TzOffsetHours(), c.offset);
  }
}

TEST(Clock, StartOfDayAppliesTheOffset) {
  TzScope tz("EST05");
  g_reading = {1997, 1, 9, 13, 45, 30};
  platform::SetClockForTesting(FixedClock);
  EXPECT_EQ(datetime::TodayStartUnix(), 852786000);
  EXPECT_EQ(datetime::DateToUnix(1970, 1, 1, 0, 0, 0), 18000);
  g_reading = {1997, 1, 9, 0, 0, 0};
  EXPECT_EQ(datetime::TodayStartUnix(), datetime::DateToUnix(1997, 1, 9, 0, 0, 0)) << "at midnight the reading itself";
  platform::SetClockForTesting(nullptr);
}

int64_t g_seconds = 0;
int64_t HostSeconds() { return g_seconds; }

// The date is the one the C library gives for the clock's second: kept
// within that second only, so that a day of 23 or 25 hours (New York's
// changes of summer time in 2024) and a zone whose rules the C library
// reads otherwise than the program's own table (CST06CDT in October 1997)
// give the day the host shows at that instant.
TEST(Clock, DateIsTheOneTheHostShowsAtThatSecond) {
  platform::SetHostSecondsForTesting(HostSeconds);
  constexpr int64_t kNov3 = 1730606400;   // 2024-11-03 00:00 EDT, a day of 25 hours
  constexpr int64_t kNov4 = 1730696400;   // 2024-11-04 00:00 EST
  constexpr int64_t kMar11 = 1710129600;  // 2024-03-11 00:00 EDT, after a day of 23 hours
  struct Case {
    const char* note;
    const char* tz;
    int64_t seconds;
    platform::LocalDate date;
    bool fresh;  // read afresh, not kept
  };
  const Case cases[] = {
      {"first reading", "EST5EDT,M3.2.0,M11.1.0", kNov3 + 60, {2024, 11, 3, 0}, true},
      {"the same second, kept", "EST5EDT,M3.2.0,M11.1.0", kNov3 + 60, {2024, 11, 3, 0}, false},
      {"24 hours on, still the 25-hour day", "EST5EDT,M3.2.0,M11.1.0", kNov3 + 86400 + 1800, {2024, 11, 3, 0}, true},
      {"its real midnight", "EST5EDT,M3.2.0,M11.1.0", kNov4, {2024, 11, 4, 0}, true},
      {"the clock goes back", "EST5EDT,M3.2.0,M11.1.0", kNov3 + 7200, {2024, 11, 3, 0}, true},
      {"last second of the 23-hour day", "EST5EDT,M3.2.0,M11.1.0", kMar11 - 1, {2024, 3, 10, 0}, true},
      {"its real midnight, before 24 hours", "EST5EDT,M3.2.0,M11.1.0", kMar11, {2024, 3, 11, 0}, true},
      {"the last hour of a day, as the host shows it", "CST06CDT", 877845044, {1997, 10, 25, 0}, true},
  };
  uint64_t reading = 0;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    TzScope tz(row.tz);
    tzset();
    g_seconds = row.seconds;
    const platform::LocalDate date = platform::ReadLocalDate();
    EXPECT_EQ(date.year, row.date.year);
    EXPECT_EQ(date.month, row.date.month);
    EXPECT_EQ(date.day, row.date.day);
    EXPECT_EQ(date.reading != reading, row.fresh);
    reading = date.reading;
    EXPECT_EQ(datetime::TodayStartUnix(), datetime::DateToUnix(row.date.year, row.date.month, row.date.day, 0, 0, 0));
  }
  platform::SetHostSecondsForTesting(nullptr);
}

}  // namespace
