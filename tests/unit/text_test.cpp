// The display-text helpers: numbers as listing text, and host strings
// stripped of their colour and backtick codes.
#include "console/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string Comma(int64_t v) { return std::string(console::CommaNumber(v).View()); }
std::string Strip(const std::string& s) { return std::string(console::StripCodes(s).View()); }

TEST(CommaNumber, GroupsDigitsInThreesWithTheSignBeforeTheFirst) {
  struct Case {
    int64_t value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {2147483647, "2,147,483,647"},
      {-12, "-12"},
      {-999, "-999"},
      {-1000, "-1,000"},
      {-123456, "-123,456"},
      {-2147483648LL, "-2,147,483,648"},
      {5000000000LL, "5,000,000,000"},  // byte totals of large boards are 64-bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Comma(c.value), c.expected);
  }
}

TEST(IntText, PlainDecimal) {
  EXPECT_EQ(console::IntText(0).View(), "0");
  EXPECT_EQ(console::IntText(-5).View(), "-5");
  EXPECT_EQ(console::IntText(32767).View(), "32767");
  EXPECT_EQ(console::IntText(-2147483648LL).View(), "-2147483648");
}

TEST(StripCodes, RemovesOnlyCompleteCodesInOnePass) {
  struct Case {
    const char* input;
    const char* expected;
    const char* note;
  } cases[] = {
      {"", "", "empty"},
      {"plain text", "plain text", "nothing to strip"},
      {"|05|13", "", "two colour codes"},
      {"|39x", "x", "first digit 3 is still a code"},
      {"|40x", "|40x", "first digit above 3"},
      {"|99", "|99", "not a code"},
      {"abc|0", "abc|0", "marker at the second-last position"},
      {"abc|", "abc|", "marker at the last position"},
      {"|1|234", "|14", "no second look at joined characters"},
      {"`0Fhot", "hot", "backtick code"},
      {"`0fhot", "`0fhot", "lower-case hex is no code"},
      {"a`A", "a`A", "backtick code cut off by the end"},
      {"|0x", "|0x", "second character not a digit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(Strip(c.input), c.expected);
  }
}

TEST(StripCodes, SecondPassCanRemoveWhatTheFirstJoined) { EXPECT_EQ(Strip(Strip("|1|234")), ""); }

TEST(StripCodes, KeepsAFullFortyCharacterName) {
  std::string name(40, 'N');
  EXPECT_EQ(Strip(name), name);
}

}  // namespace

namespace {

TEST(MayHoldCodes, FindsAMarkerAtEveryPosition) {
  for (size_t length = 1; length <= 20; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (char marker : {'|', '`'}) {
        std::string text(length, '\xFC');  // a byte whose bits overlap both markers'
        text[at] = marker;
        SCOPED_TRACE(length * 100 + at);
        EXPECT_TRUE(console::MayHoldCodes(text));
      }
    }
    EXPECT_FALSE(console::MayHoldCodes(std::string(length, 'a')));
    EXPECT_FALSE(console::MayHoldCodes(std::string(length, '\x7D')));  // "}" is next to "|"
  }
}

}  // namespace
