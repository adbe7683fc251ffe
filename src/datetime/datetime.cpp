#include "datetime/datetime.h"

#include <cstring>
#include <string>
#include <string_view>

#include "base/strings.h"
#include "platform/platform.h"

namespace datetime {

namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kCommonYear = 31536000;
constexpr int32_t kLeapYear = 31622400;

// Days of each month in a common year.
constexpr uint8_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

uint16_t MonthLength(uint16_t month, uint16_t year) {
  if (month == 2 && IsLeapYear(year)) return 29;
  return kMonthLengths[month - 1];
}

// Signed 32-bit addition that wraps like the host's 32-bit arithmetic.
int32_t WrapAdd(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Month and day of every day of the year, for a common and a leap year, so
// that a date costs a lookup rather than a walk through the months.
struct DayTable {
  uint8_t month[366];
  uint8_t day[366];
};

constexpr DayTable MakeDayTable(bool leap) {
  DayTable table{};
  int i = 0;
  for (int m = 0; m < 12; ++m) {
    int length = kMonthLengths[m] + (m == 1 && leap ? 1 : 0);
    for (int d = 1; d <= length; ++d, ++i) {
      table.month[i] = static_cast<uint8_t>(m + 1);
      table.day[i] = static_cast<uint8_t>(d);
    }
  }
  return table;
}

constexpr DayTable kDayTables[2] = {MakeDayTable(false), MakeDayTable(true)};

struct Zone {
  std::string_view name;
  int8_t hours;
};

constexpr Zone kZones[] = {
    {"EST05", -5}, {"EST05EDT", -6}, {"CST06", -6}, {"CST06CDT", -7}, {"MST07", -7},  {"MST07MDT", -8},
    {"PST08", -8}, {"PST08PDT", -9}, {"YST09", -9}, {"AST10", -10},   {"BST11", -11}, {"CET-1", 1},
    {"CET-01", 1}, {"EST-10", 10},   {"WST-8", 8},  {"WST-08", 8},
};

}  // namespace

bool IsLeapYear(uint16_t year) { return year % 4 == 0; }

namespace {

// "MM/DD/" of every day of a common and of a leap year, as the listing
// shows dates.
struct DayTexts {
  char text[2][366][6];
};

constexpr DayTexts MakeDayTexts() {
  DayTexts texts{};
  for (int leap = 0; leap < 2; ++leap) {
    for (int i = 0; i < 366; ++i) {
      const int month = kDayTables[leap].month[i];
      const int day = kDayTables[leap].day[i];
      char* text = texts.text[leap][i];
      if (month == 0) continue;  // the 366th day of a common year
      text[0] = static_cast<char>('0' + month / 10);
      text[1] = static_cast<char>('0' + month % 10);
      text[2] = '/';
      text[3] = static_cast<char>('0' + day / 10);
      text[4] = static_cast<char>('0' + day % 10);
      text[5] = '/';
    }
  }
  return texts;
}

constexpr DayTexts kDayTexts = MakeDayTexts();

struct DayOfYear {
  uint16_t year;
  bool leap;
  uint16_t day;  ///< from 0
};

// The year and the day of the year of the day `days` days after
// 1970-01-01 (at least 0). Every fourth year is a leap year, so the years
// come in cycles of 1461 days; counted from 1969 each cycle ends with its
// leap year. This gives the same year as subtracting year lengths one by
// one from 1970, at the cost of a division, which matters on boards of a
// million files.
DayOfYear DayOf(uint32_t days) {
  days += 365;
  const uint32_t cycle = days / 1461;
  const uint32_t in_cycle = days % 1461;
  const uint32_t year_in_cycle = in_cycle / 365 < 3 ? in_cycle / 365 : 3;
  return DayOfYear{static_cast<uint16_t>(1969 + 4 * cycle + year_in_cycle), year_in_cycle == 3,
                   static_cast<uint16_t>(in_cycle - 365 * year_in_cycle)};
}

}  // namespace

CalendarDate UnixToDate(UnixTime t) {
  CalendarDate date{1970, 1, 1, 0, 0, 0};
  if (t <= 0) return date;
  int32_t rest = t;
  date.second = static_cast<uint16_t>(rest % 60);
  rest /= 60;
  date.minute = static_cast<uint16_t>(rest % 60);
  rest /= 60;
  date.hour = static_cast<uint16_t>(rest % 24);
  const DayOfYear day = DayOf(static_cast<uint32_t>(rest / 24));
  date.year = day.year;
  date.month = kDayTables[day.leap ? 1 : 0].month[day.day];
  date.day = kDayTables[day.leap ? 1 : 0].day[day.day];
  return date;
}

void ShortDate(UnixTime t, char (&out)[kShortDateLength]) {
  // The day alone decides the date: 0 and earlier are 1970-01-01.
  const DayOfYear day = DayOf(t <= 0 ? 0u : static_cast<uint32_t>(t) / kSecondsPerDay);
  std::memcpy(out, kDayTexts.text[day.leap ? 1 : 0][day.day], 6);
  const unsigned year = day.year % 100u;
  out[6] = static_cast<char>('0' + year / 10);
  out[7] = static_cast<char>('0' + year % 10);
}

UnixTime DateToUnix(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second) {
  int32_t t = 0;
  t = WrapAdd(t, second);
  t = WrapAdd(t, int64_t{minute} * 60);
  t = WrapAdd(t, int64_t{hour} * 3600);
  t = WrapAdd(t, -(int64_t{TzOffsetHours()} * 3600));
  if (day > 1) t = WrapAdd(t, int64_t{day - 1} * kSecondsPerDay);
  for (uint16_t m = 1; m < month; ++m) t = WrapAdd(t, int64_t{MonthLength(m, year)} * kSecondsPerDay);
  for (uint32_t y = 1970; y < year; ++y) t = WrapAdd(t, IsLeapYear(static_cast<uint16_t>(y)) ? kLeapYear : kCommonYear);
  return t;
}

int8_t TzOffsetHours() {
  const std::string value = base::AsciiUpper(platform::GetEnv("TZ"));
  int8_t result = 0;
  for (const Zone& zone : kZones) {
    if (value == zone.name) result = zone.hours;
  }
  return result;
}

UnixTime TodayStartUnix() {
  const platform::LocalDate today = platform::ReadLocalDate();
  return DateToUnix(today.year, today.month, today.day, 0, 0, 0);
}

UnixTime TodayStartUnix(KeptDayStart& kept) {
  // 00:00:00 of the date of one reading of the clock. It is worked out
  // again, TZ with it, whenever the platform has read the date afresh.
  const platform::LocalDate today = platform::ReadLocalDate();
  if (!kept.known || today.reading != kept.reading) {
    kept.start = DateToUnix(today.year, today.month, today.day, 0, 0, 0);
    kept.reading = today.reading;
    kept.known = true;
  }
  return kept.start;
}

}  // namespace datetime
